// The harness itself, in Chromium: the page and its policy as the desktop
// serves them, the host object in place before the bundle, the recorder
// catching what the policy refuses, and attachments on their own origin.
import { copyFileSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { ATTACHMENT_BASE, harnessPerFile, type Harness, type HarnessPage } from "./browser";

const POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; img-src 'self' asset: http://asset.localhost " +
  "tarnwick-attachment: http://tarnwick-attachment.localhost; media-src tarnwick-attachment: " +
  "http://tarnwick-attachment.localhost; style-src 'self' 'unsafe-inline'; script-src 'self'";
const repo = new URL("../../../", import.meta.url).pathname;

const { harness: current, open } = harnessPerFile();
let harness: Harness;
beforeAll(() => {
  harness = current();
});

async function waitForViolations(page: HarnessPage, count: number) {
  await expect.poll(() => page.violations.length, { timeout: 5000 }).toBeGreaterThanOrEqual(count);
  return page.takeViolations();
}

describe("the page as the desktop serves it", () => {
  it("serves the golden entry page and every file under the exact policy", async () => {
    const entry = await fetch(harness.host.url);
    expect(entry.headers.get("content-security-policy")).toBe(POLICY);
    const html = await entry.text();
    expect(html).toBe(readFileSync(join(repo, "tests/desktop/entry_page.html"), "utf8"));
    const script = html.match(/src="(\/assets\/[^"]+\.js)"/)?.[1];
    expect(script).toBeDefined();
    const bundle = await fetch(new URL(script!, harness.host.url));
    expect(bundle.status).toBe(200);
    expect(bundle.headers.get("content-security-policy")).toBe(POLICY);

    const page = await open();
    const response = await page.page.reload();
    expect(response?.headers()["content-security-policy"]).toBe(POLICY);
  });

  it("has the host object in place, sealed, before the bundle runs, and no other door", async () => {
    const page = await open({
      beforeLoad: (p) =>
        p.addInitScript(() => {
          (window as unknown as Record<string, unknown>).__hostAtStart = typeof window.__TARNWICK_HOST__;
        }),
    });
    const seen = await page.page.evaluate(() => {
      const descriptor = Object.getOwnPropertyDescriptor(window, "__TARNWICK_HOST__");
      return {
        atStart: (window as unknown as Record<string, unknown>).__hostAtStart,
        writable: descriptor?.writable,
        configurable: descriptor?.configurable,
        enumerable: descriptor?.enumerable,
        frozen: Object.isFrozen(window.__TARNWICK_HOST__),
        members: Object.keys(window.__TARNWICK_HOST__ ?? {}).sort(),
        attachmentBase: window.__TARNWICK_HOST__?.attachmentBase,
        binding: "__tarnwickHarnessBinding" in window,
      };
    });
    expect(seen).toEqual({
      atStart: "object",
      writable: false,
      configurable: false,
      enumerable: false,
      frozen: true,
      members: ["attachmentBase", "invoke", "onMessage"],
      attachmentBase: ATTACHMENT_BASE,
      binding: false,
    });
    // The bundle's start-up reached the real command layer through it.
    await expect
      .poll(async () => (await harness.host.calls()).map((call) => `${call.command} ${call.status}`))
      .toEqual(expect.arrayContaining(["plugin:event|listen 200", "read_preferences 200"]));
  });
});

describe("the recorder", () => {
  it("catches an injected inline script and an image of another origin", async () => {
    const page = await open();
    const ran = await page.page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.__injectedRan = true;";
      document.body.append(script);
      const image = document.createElement("img");
      image.src = "https://images.example.com/pixel.png";
      document.body.append(image);
      return (window as unknown as Record<string, unknown>).__injectedRan === true;
    });
    expect(ran).toBe(false);
    const violations = await waitForViolations(page, 2);
    expect(violations.map((v) => v.directive).sort()).toEqual(["img-src", "script-src-elem"]);
    expect(violations.find((v) => v.directive === "img-src")?.blockedURI).toBe("https://images.example.com/pixel.png");
  });

  it("fails a test on a page error", async () => {
    const page = await open();
    await page.page.evaluate(() => {
      setTimeout(() => {
        throw new Error("thrown by the page");
      }, 0);
    });
    await expect.poll(() => page.pageErrors.length).toBe(1);
    expect(() => page.assertClean()).toThrow(/page error: thrown by the page/);
    page.pageErrors.splice(0);
  });

  it("aborts requests to any other origin", async () => {
    const page = await open();
    const status = await page.page.evaluate(() =>
      // connect-src lets the ipc origin through; the route does not.
      fetch("http://ipc.localhost/probe").then(
        () => "answered",
        () => "refused",
      ),
    );
    expect(status).toBe("refused");
    expect(page.aborted).toEqual(["http://ipc.localhost/probe"]);
  });
});

describe("answers and pushed messages run under the page's policy", () => {
  it("refuses eval in the code that goes on from an answer", async () => {
    const page = await open();
    const outcome = await page.page.evaluate(async () => {
      await window.__TARNWICK_HOST__!.invoke("home_dir", "{}");
      try {
        (0, eval)("1");
        return "eval ran";
      } catch (error) {
        return (error as Error).name;
      }
    });
    expect(outcome).toBe("EvalError");
    const violations = await waitForViolations(page, 1);
    expect(violations.map((v) => `${v.directive} ${v.blockedURI}`)).toEqual(["script-src eval"]);
  });

  it("would not without the macrotask: a bare binding answer runs inside the evaluation", async () => {
    // Shows the trap the host object steps around, on the same page and policy.
    const context = await harness.browser.newContext();
    try {
      await context.exposeBinding("bareProbe", () => 1);
      const page = await context.newPage();
      await page.goto(harness.host.url);
      const outcome = await page.evaluate(async () => {
        await (window as unknown as { bareProbe: () => Promise<number> }).bareProbe();
        try {
          (0, eval)("1");
          return "eval ran";
        } catch (error) {
          return (error as Error).name;
        }
      });
      expect(outcome).toBe("eval ran");
    } finally {
      await context.close();
    }
  });
});

describe("attachments", () => {
  it("loads an attachment image from the attachment origin", async () => {
    const { project } = await harness.host.seed({ name: "Photos", key: "TW" });
    const ticket = join(project.rootPath, ".tarnwick/tickets/TW-1");
    mkdirSync(join(ticket, "attachments"), { recursive: true });
    copyFileSync(join(repo, "tests/testdata/attachments2/ticket.md"), join(ticket, "ticket.md"));
    copyFileSync(join(repo, "tests/testdata/attachments2/pixel.png"), join(ticket, "attachments/photo.png"));

    const page = await open();
    const size = await page.page.evaluate(
      async (src) => {
        const image = document.createElement("img");
        image.src = src;
        document.body.append(image);
        await image.decode();
        return [image.naturalWidth, image.naturalHeight];
      },
      `${ATTACHMENT_BASE}${encodeURIComponent(project.id)}/TW-1/attachments/photo.png`,
    );
    expect(size).toEqual([1, 1]);
  });
});

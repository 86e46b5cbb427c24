// How the page looks, in Chromium on the real command layer: the colour
// tokens of each accent preset in each appearance (on the page and on each
// theme swatch), the embedded faces, reduced motion and the skeleton's sizes
// at the two breakpoints, and the header kept inside its column beside settings.
import type { Page } from "playwright-core";
import { harnessPerFile, type HarnessPage } from "./browser";
import { PATIENCE, boardShows, command, framesDrawn, sharedPage, storePreferences } from "./shell-steps";
import type { SeededProject } from "./test-host";

const { harness } = harnessPerFile();
const shared = sharedPage(harness);

let seeded: SeededProject;
beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Looks", key: "LK", tickets: 2 });
  await storePreferences(harness().host, { projectWorkspaces: {}, activeProjectId: seeded.project.id });
});

const TITLES = ["Seeded ticket 1", "Seeded ticket 2"];

/** The shared page loaded again, showing the board. */
async function openBoard(): Promise<HarnessPage> {
  const wired = shared();
  await wired.page.reload();
  await boardShows(wired.page, TITLES);
  return wired;
}

// The accent and accent text of each preset, light and dark.
const PRESETS: Record<string, Record<"light" | "dark", [string, string]>> = {
  indigo: { light: ["#5b4def", "#5b4def"], dark: ["#887df2", "#9c93f4"] },
  clay: { light: ["#a9482c", "#a9482c"], dark: ["#dd8a6c", "#dd8a6c"] },
  slate: { light: ["#3a62be", "#3a62be"], dark: ["#85a7ec", "#93b0ee"] },
  plum: { light: ["#a23f9c", "#9c3b96"], dark: ["#d48bd0", "#d897d5"] },
  graphite: { light: ["#525a6e", "#525a6e"], dark: ["#a9afc4", "#a9afc4"] },
};
// The same in every preset.
const FIXED = {
  light: { onHuman: "#fff", agent: "#12946a", agentText: "#0b7d59", onAgent: "#fff", bg: "#f4f5f8", scheme: "light" },
  dark: {
    onHuman: "#101116",
    agent: "#66d4a1",
    agentText: "#66d4a1",
    onAgent: "#101116",
    bg: "#0f1015",
    scheme: "dark",
  },
};

function rgb(hex: string): string {
  const digits =
    hex.length === 4 ? [...hex.slice(1)].map((d) => d + d) : [hex.slice(1, 3), hex.slice(3, 5), hex.slice(5, 7)];
  return `rgb(${digits.map((d) => parseInt(d, 16)).join(", ")})`;
}

/** The tokens an element computes, and the colour its first child paints with them. */
function tokensOf(page: Page, selector: string) {
  return page.$$eval(selector, (elements) =>
    elements.map((element) => {
      const style = getComputedStyle(element);
      const token = (name: string) => style.getPropertyValue(name).trim();
      return {
        preset: element.getAttribute("data-tw-theme"),
        appearance: element.getAttribute("data-theme"),
        human: token("--tw-accent-human"),
        humanText: token("--tw-accent-human-text"),
        onHuman: token("--tw-on-accent-human"),
        agent: token("--tw-accent-agent"),
        agentText: token("--tw-accent-agent-text"),
        onAgent: token("--tw-on-accent-agent"),
        // Derived tokens come from the element's own accent.
        statusDone: token("--tw-status-done"),
        soft: token("--tw-accent-human-soft"),
        painted: element.firstElementChild ? getComputedStyle(element.firstElementChild).backgroundColor : "",
      };
    }),
  );
}

function expected(preset: string, appearance: "light" | "dark") {
  const [human, humanText] = PRESETS[preset]![appearance];
  const fixed = FIXED[appearance];
  return {
    preset,
    appearance,
    human,
    humanText,
    onHuman: fixed.onHuman,
    agent: fixed.agent,
    agentText: fixed.agentText,
    onAgent: fixed.onAgent,
    statusDone: human,
    soft: expect.stringContaining(human),
    painted: rgb(human),
  };
}

describe("colour tokens", () => {
  it("gives each swatch its own preset in each appearance, and the page the project's", async () => {
    const { page } = await openBoard();
    const root = async () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        return {
          theme: document.documentElement.getAttribute("data-theme"),
          preset: document.documentElement.getAttribute("data-tw-theme"),
          human: style.getPropertyValue("--tw-accent-human").trim(),
          agent: style.getPropertyValue("--tw-accent-agent").trim(),
          bg: style.getPropertyValue("--tw-bg").trim(),
          scheme: style.colorScheme,
        };
      });
    expect(await root()).toMatchObject({
      theme: "light",
      preset: "indigo",
      human: "#5b4def",
      agent: "#12946a",
      bg: "#f4f5f8",
    });
    // Without either attribute the stylesheet gives the same light indigo.
    const bare = await page.evaluate(() => {
      const element = document.documentElement;
      const saved = ["data-theme", "data-tw-theme"].map((name) => [name, element.getAttribute(name)] as const);
      for (const [name] of saved) element.removeAttribute(name);
      const style = getComputedStyle(element);
      const read = ["--tw-accent-human", "--tw-accent-agent", "--tw-bg", "--tw-status-done"].map((name) =>
        style.getPropertyValue(name).trim(),
      );
      const scheme = style.colorScheme;
      for (const [name, value] of saved) if (value !== null) element.setAttribute(name, value);
      return [...read, scheme];
    });
    expect(bare).toEqual(["#5b4def", "#12946a", "#f4f5f8", "#5b4def", "light"]);

    await page.keyboard.press("Control+k");
    await page.getByRole("option", { name: /Change project theme/ }).click();
    const swatches = ".palette-list .theme-swatch";
    await page.locator(swatches).first().waitFor();

    for (const appearance of ["light", "dark"] as const) {
      // The appearance is the system's ("system" is stored), followed live.
      await page.emulateMedia({ colorScheme: appearance });
      await expect.poll(async () => (await root()).theme, PATIENCE).toBe(appearance);
      const fixed = FIXED[appearance];
      expect(await root()).toMatchObject({ preset: "indigo", bg: fixed.bg, scheme: fixed.scheme, agent: fixed.agent });
      const every = Object.keys(PRESETS).map((preset) => expected(preset, appearance));
      await expect.poll(() => tokensOf(page, swatches), PATIENCE).toEqual(every);
    }

    // Dark, the project goes from indigo to plum: the page's accent follows, the agent green stays.
    await page.getByRole("option", { name: /Plum/ }).click();
    await expect.poll(async () => (await root()).preset, PATIENCE).toBe("plum");
    expect(await root()).toMatchObject({ theme: "dark", human: "#d48bd0", agent: "#66d4a1" });
    const plum = { ...expected("plum", "dark"), painted: expect.any(String) };
    await expect.poll(() => tokensOf(page, ":root"), PATIENCE).toEqual([plum]);
  });
});

describe("the cross-fade at start", () => {
  beforeAll(async () => {
    await command(harness().host, "update_project_theme", { projectId: seeded.project.id, theme: "indigo" });
    // Every class the document element takes from the first script on.
    await shared().page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { __classes: string[] }).__classes = seen;
      new MutationObserver((records) => {
        for (const record of records) {
          if (record.target === document.documentElement) seen.push(document.documentElement.className);
        }
      }).observe(document, { subtree: true, attributeFilter: ["class"] });
    });
  });
  afterAll(async () => {
    await shared().page.emulateMedia({ colorScheme: "light" });
  });

  it.each([
    { scheme: "light", fades: false },
    { scheme: "dark", fades: true },
  ] as const)("with a $scheme system appearance and an indigo project, fades: $fades", async ({ scheme, fades }) => {
    const { page } = shared();
    await page.emulateMedia({ colorScheme: scheme });
    await openBoard();
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe(scheme);
    const classes = await page.evaluate(() => (window as unknown as { __classes: string[] }).__classes);
    expect(classes.some((name) => name.split(" ").includes("theme-transition"))).toBe(fades);
    // It goes once the fade is over.
    await expect
      .poll(() => page.evaluate(() => document.documentElement.classList.contains("theme-transition")), PATIENCE)
      .toBe(false);
  });
});

describe("faces", () => {
  // Each upright face and its italic: emphasis is drawn in the family's own
  // italic, since the page never lets the browser slant an upright face.
  const FACES = [
    "Familjen Grotesk 600",
    "Familjen Grotesk 700",
    "Geist 400",
    "Geist 500",
    "Geist 600",
    "JetBrains Mono 400",
    "JetBrains Mono 500",
    "JetBrains Mono 600",
  ].flatMap((face) => [face, `${face} italic`]);

  it("loads each face from the page's own files once text uses it, within the policy", async () => {
    const fontFiles: Array<{ url: string; status: number }> = [];
    shared().page.on("response", (response) => {
      if (response.url().endsWith(".woff2")) fontFiles.push({ url: response.url(), status: response.status() });
    });
    const wired = await openBoard();
    const { page } = wired;
    const faces = () =>
      page.evaluate(async () => {
        await document.fonts.ready;
        return [...document.fonts].map((face) => ({
          face: `${face.family.replace(/"/g, "")} ${face.weight}${face.style === "italic" ? " italic" : ""}`,
          status: face.status,
        }));
      });
    // What the page's own text uses is loaded already.
    const used = await page.evaluate(() => {
      const pairs = new Set<string>();
      for (const element of document.querySelectorAll("body *")) {
        const texts = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);
        if (!texts.some((node) => node.textContent!.trim() !== "")) continue;
        const style = getComputedStyle(element);
        const family = style.fontFamily.split(",")[0]!.replace(/"/g, "").trim();
        pairs.add(`${family} ${style.fontWeight}${style.fontStyle === "italic" ? " italic" : ""}`);
      }
      return [...pairs];
    });
    const before = await faces();
    expect(before.map((f) => f.face).sort()).toEqual(FACES);
    const usedFaces = FACES.filter((face) => used.includes(face));
    expect(usedFaces).toEqual(expect.arrayContaining(["Geist 400", "Geist 500"]));
    for (const face of usedFaces) expect(before.find((f) => f.face === face)?.status, face).toBe("loaded");

    // Text in every other face loads it.
    await page.evaluate((faces) => {
      for (const face of faces) {
        const [, family, weight, italic] = /^(.*) (\d+)( italic)?$/.exec(face)!;
        const probe = document.createElement("span");
        probe.textContent = "Tarnwick 0123 Ag";
        probe.style.font = `${italic === undefined ? "" : "italic "}${weight} 14px "${family}"`;
        document.body.append(probe);
      }
    }, FACES);
    await expect
      .poll(async () => (await faces()).filter((f) => f.status !== "loaded").map((f) => f.face), PATIENCE)
      .toEqual([]);

    expect(fontFiles.length).toBeGreaterThanOrEqual(4);
    for (const file of fontFiles) {
      expect(file.url.startsWith(`${harness().host.origin}/assets/`), file.url).toBe(true);
      expect(file.status, file.url).toBe(200);
    }
    expect(wired.violations).toEqual([]);
    expect(wired.aborted).toEqual([]);
  });
});

describe("reduced motion", () => {
  it("stops the durations and slides nothing in, until the system lets motion back", async () => {
    const { page } = shared();
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openBoard();
    const motion = () =>
      page.evaluate(() => {
        const root = getComputedStyle(document.documentElement);
        const panel = document.querySelector(".ticket-panel");
        const spinner = document.createElement("span");
        spinner.className = "write-spinner";
        document.body.append(spinner);
        const spin = getComputedStyle(spinner);
        const result = {
          tokens: ["fast", "state", "panel", "pulse-duration", "spinner"].map((name) =>
            root.getPropertyValue(`--tw-motion-${name}`).trim(),
          ),
          panel: panel ? getComputedStyle(panel).animationName : "",
          panelSeconds: panel ? parseFloat(getComputedStyle(panel).animationDuration) : NaN,
          spinnerSeconds: parseFloat(spin.animationDuration),
          spinnerRuns: spin.animationIterationCount,
          scroll: root.scrollBehavior,
        };
        spinner.remove();
        return result;
      });
    await page.locator("[data-ticket-key]").first().click();
    await page.locator(".ticket-panel").waitFor();

    const reduced = await motion();
    expect(reduced).toMatchObject({
      tokens: ["0s", "0s", "0s", "0s", "0s"],
      panel: "tw-panel-in",
      spinnerRuns: "1",
      scroll: "auto",
    });
    expect(reduced.panelSeconds).toBeLessThan(0.001);
    expect(reduced.spinnerSeconds).toBeLessThan(0.001);

    await page.emulateMedia({ reducedMotion: "no-preference" });
    await expect.poll(async () => (await motion()).tokens, PATIENCE).toEqual(["80ms", ".12s", ".15s", "1.8s", ".9s"]);
    expect(await motion()).toMatchObject({ panelSeconds: 0.15, spinnerSeconds: 0.9, spinnerRuns: "infinite" });
    await page.keyboard.press("Escape");
  });
});

describe("the skeleton at each width", () => {
  beforeAll(async () => {
    await shared().page.reload();
    await shared().page.locator("[data-ticket-key]").first().waitFor();
  });
  afterAll(async () => {
    await shared().page.setViewportSize({ width: 1280, height: 800 });
  });

  it.each([
    { width: 1180, sidebar: 240, wraps: false },
    { width: 981, sidebar: 240, wraps: false },
    { width: 980, sidebar: 220, wraps: false },
    { width: 760, sidebar: 220, wraps: false },
    { width: 759, sidebar: 220, wraps: true },
  ])("$width px wide: sidebar $sidebar px, header wraps: $wraps", async ({ width, sidebar, wraps }) => {
    const { page } = shared();
    await page.setViewportSize({ width, height: 700 });
    const measured = await page.evaluate(() => {
      const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
      const headerElement = document.querySelector(".content-header")!;
      const header = getComputedStyle(headerElement);
      // Actions that start below the filter field went to a second row.
      const filterBottom = headerElement.querySelector(".filter-field")!.getBoundingClientRect().bottom;
      const wrapped = [...headerElement.children].filter((child) => child.getBoundingClientRect().top >= filterBottom);
      return {
        statusBar: box(".app-statusbar").height,
        statusBarBottom: box(".app-statusbar").bottom,
        sidebar: box(".side-panel").width,
        wrap: header.flexWrap,
        justify: header.justifyContent,
        filterGrows: getComputedStyle(document.querySelector(".content-header .filter-field")!).flexGrow,
        viewport: window.innerHeight,
        secondRow: wrapped.length > 0,
      };
    });
    expect(measured).toMatchObject({
      statusBar: 26,
      sidebar,
      wrap: wraps ? "wrap" : "nowrap",
      secondRow: wraps,
      justify: wraps ? "flex-start" : "flex-end",
      filterGrows: wraps ? "0" : expect.not.stringMatching(/^0$/),
    });
    // The status bar closes the window at its foot.
    expect(measured.statusBarBottom).toBeCloseTo(measured.viewport, 0);
  });
});

describe("the header beside settings", () => {
  beforeAll(async () => {
    await shared().page.reload();
    await shared().page.locator("[data-ticket-key]").first().waitFor();
  });
  afterAll(async () => {
    await shared().page.keyboard.press("Escape");
    await shared().page.setViewportSize({ width: 1280, height: 800 });
  });

  // Settings take a third column; the main column left between the sidebar
  // and settings holds every header control and the board, wrapping the
  // header's actions where one row no longer fits.
  it.each([
    { width: 1180, height: 780, settings: false, wraps: false },
    { width: 1180, height: 780, settings: true, wraps: true },
    { width: 760, height: 700, settings: false, wraps: false },
    { width: 760, height: 700, settings: true, wraps: true },
  ])("$width × $height, settings open: $settings, header wraps: $wraps", async ({ width, height, settings, wraps }) => {
    const { page } = shared();
    await page.setViewportSize({ width, height });
    const region = page.getByRole("region", { name: "Project settings", exact: true });
    if (settings && (await region.count()) === 0) await page.keyboard.press("Control+Comma");
    if (!settings && (await region.count()) > 0) await page.keyboard.press("Escape");
    await expect.poll(() => region.count(), PATIENCE).toBe(settings ? 1 : 0);
    await framesDrawn(page);
    const measured = await page.evaluate(() => {
      const main = document.querySelector(".main-panel")!;
      const style = getComputedStyle(main);
      const box = main.getBoundingClientRect();
      const left = box.left + parseFloat(style.paddingLeft);
      const right = box.right - parseFloat(style.paddingRight);
      const header = document.querySelector(".content-header")!;
      const controls = [...header.children].map((child) => {
        const at = child.getBoundingClientRect();
        return { name: child.className, left: at.left, right: at.right, top: at.top };
      });
      const outside = (at: { left: number; right: number }) => at.left < left - 0.5 || at.right > right + 0.5;
      const view = document.querySelector(".workspace-view")!.getBoundingClientRect();
      return {
        outside: controls.filter(outside).map((control) => control.name),
        rows: new Set(controls.map((control) => Math.round(control.top))).size,
        viewInside: !outside(view),
      };
    });
    await page.screenshot({ path: `/tmp/flows-header-${width}${settings ? "-settings" : ""}.png` });
    expect(measured.outside).toEqual([]);
    expect(measured.viewInside).toBe(true);
    expect(measured.rows > 1).toBe(wraps);
    // Even in the narrowest main column the header takes two rows, not three.
    expect(measured.rows).toBeLessThanOrEqual(2);
  });
});

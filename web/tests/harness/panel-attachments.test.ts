// Files, Markdown and comments in the ticket panel on the real command
// layer: files pasted into the description and dropped on the composer,
// the size limit, an attached image served from the attachment origin and
// shown as unavailable once its file is gone, hostile Markdown written by
// the command line tool, the user's own comment edited and deleted with
// Undo, and the rail with six rows and an orphan file re-attached.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { ATTACHMENT_BASE, harnessPerFile } from "./browser";
import { cli, showTicket } from "./cli";
import {
  PIXEL_PNG_BASE64,
  callsOf,
  card,
  editOf,
  handFiles,
  openOnProject,
  openTicket,
  ticketFolder,
  toast,
  waitForCalls,
} from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: {
    description: string;
    attachments: Array<{ id: string; name: string; file: string; size: number }>;
    activity: Array<{ id: string; kind: string; body: string }>;
  };
  orphanAttachments: string[];
}

const AGENT = { agentId: "scribe-7", agentName: "Scribe" };

let seeded: SeededProject;
let root: string;
let keys: string[];

beforeAll(async () => {
  seeded = await harness().host.seed({ name: "Attachments", key: "AT", tickets: 4 });
  root = seeded.project.rootPath;
  keys = seeded.keys;
});

const show = (key: string) => showTicket<Detail>(root, key);
/** The comments' texts as the feed shows them: without the heading line the file gives each. */
const comments = async (key: string) =>
  (await show(key)).ticket.activity
    .filter((event) => event.kind === "comment")
    .map((event) => event.body.replace(/^#.*\n/, "").trim());

async function openPage(key: string) {
  const { host } = harness();
  await host.clearCalls();
  return (await openOnProject(host, open, seeded.project.id, key)).page;
}

describe("files in the description and the composer", () => {
  it("uploads a pasted image and a dropped file, refuses one over 10 MB, and loads the image from the attachment origin", async () => {
    const { host } = harness();
    const key = keys[0]!;
    const page = await openPage(key);
    let aside = await openTicket(page, key);

    await aside.getByRole("button", { name: "Add a description" }).click();
    const description = aside.locator(".description-editor").getByRole("textbox", { name: "Description" });
    await description.fill("Before the picture.\n");
    await handFiles(description, "paste", [{ name: "pixel.png", type: "image/png", base64: PIXEL_PNG_BASE64 }]);
    await expect
      .poll(() => description.inputValue())
      .toMatch(/^Before the picture\.\n!\[pixel\.png\]\(\.\/attachments\/[^)]+\.png\)$/);
    await aside.locator(".description-editor").getByRole("button", { name: /^Save/ }).click();
    await toast(page, `${key} description updated`);

    const { ticket } = await show(key);
    const image = ticket.attachments[0]!;
    expect(ticket.attachments.map((attachment) => attachment.name)).toEqual(["pixel.png"]);
    expect(ticket.description).toContain(`![pixel.png](./${image.file})`);
    expect(readFileSync(join(ticketFolder(root, key), image.file)).toString("base64")).toBe(PIXEL_PNG_BASE64);

    // The description shows it from the attachment origin.
    const shown = aside.locator(".description-view .md-attachment-image img");
    await shown.waitFor();
    expect(await shown.getAttribute("src")).toBe(
      `${ATTACHMENT_BASE}${encodeURIComponent(seeded.project.id)}/${key}/${image.file.split("/").map(encodeURIComponent).join("/")}`,
    );
    await expect.poll(() => shown.evaluate((element) => (element as HTMLImageElement).naturalWidth)).toBe(1);

    // A file dropped on the composer goes in as a link; one over the limit never leaves the page.
    const composer = aside.locator("form.composer");
    const comment = composer.getByRole("textbox", { name: "Comment" });
    await comment.fill("Notes attached: ");
    await handFiles(composer, "drop", [{ name: "notes [draft].txt", type: "text/plain", text: "plain notes\n" }]);
    await expect
      .poll(() => comment.inputValue())
      .toMatch(/^Notes attached: \[notes \\\[draft\\\]\.txt\]\(\.\/attachments\/[^)]+\.txt\)$/);
    await handFiles(comment, "paste", [{ name: "huge.bin", type: "application/octet-stream", size: 10_000_001 }]);
    const refused = composer.locator(".attach-status");
    await refused.getByText("huge.bin is 10.0 MB. Attachments can be up to 10 MB.").waitFor();
    await refused.getByText("Trim or compress it, or put it somewhere else and link to it.").waitFor();
    expect((await callsOf(host, "attach_bytes")).map((call) => call.headers?.["x-file-name"])).toEqual([
      "pixel.png",
      encodeURIComponent("notes [draft].txt"),
    ]);
    await composer.getByRole("button", { name: "Comment" }).click();
    await waitForCalls(host, "edit_ticket", 2);
    await expect
      .poll(() => comments(key))
      .toEqual([expect.stringMatching(/^Notes attached: \[notes \\\[draft\\\]\.txt\]\(\.\/attachments\/.+\.txt\)$/)]);

    // The image's file goes; read again, the description says so.
    rmSync(join(ticketFolder(root, key), image.file));
    await page.keyboard.press("Escape");
    aside = await openTicket(page, key);
    const gone = aside.locator(".description-view .attachment-chip.unavailable");
    await gone.waitFor();
    expect(await gone.textContent()).toContain("Unavailable");
    expect(await gone.getAttribute("aria-label")).toBe("pixel.png, unavailable");
  });
});

describe("hostile Markdown written outside the page", () => {
  const HOSTILE = [
    "<script>window.__pwned = 'script'</script>",
    '<img src="x" onerror="window.__pwned = \'img\'">',
    "[plain js](javascript:window.__pwned='link')",
    "[cased js](JaVaScRiPt:window.__pwned='cased')",
    "[spaced js](java\u0001script:window.__pwned='control')",
    "[protocol relative](//evil.example/steal)",
    "[data](data:text/html,<script>window.__pwned='data'</script>)",
    "![remote](https://evil.example/track.png)",
    '<iframe src="https://evil.example/"></iframe>',
    "[docs](https://example.com/docs)",
    "[mail](mailto:someone@example.com)",
    "[[[[[[[[[[ **** ```` ****",
  ].join("\n\n");

  it("runs no script, breaks no policy, links only to allowed schemes, and a link never moves the app page", async () => {
    const key = keys[1]!;
    await cli(root, ["ticket", "edit", key, "--description", HOSTILE], AGENT);
    await cli(root, ["ticket", "edit", key, "--comment", HOSTILE], AGENT);
    await harness().host.clearCalls();
    const wired = await openOnProject(harness().host, open, seeded.project.id, key);
    const { page } = wired;
    const aside = await openTicket(page, key);
    await aside.locator(".description-view").getByText("plain js").waitFor();
    await aside.locator(".entry-body").first().waitFor();

    const seen = await aside.evaluate((element) => ({
      pwned: (window as unknown as { __pwned?: string }).__pwned,
      banned: element.querySelectorAll("script, iframe, object, embed, [onerror]").length,
      images: [...element.querySelectorAll("img")].map((image) => image.getAttribute("src")),
      links: [...element.querySelectorAll(".markdown a")].map((link) => ({
        href: link.getAttribute("href"),
        target: link.getAttribute("target"),
        rel: link.getAttribute("rel"),
      })),
    }));
    expect(seen.pwned).toBeUndefined();
    expect(seen.banned).toBe(0);
    expect(seen.images).toEqual([]);
    const once = [
      { href: "https://example.com/docs", target: "_blank", rel: "noreferrer noopener" },
      { href: "mailto:someone@example.com", target: "_blank", rel: "noreferrer noopener" },
    ];
    // The description and the comment each render the two allowed links, nothing else.
    expect(seen.links).toEqual([...once, ...once]);
    expect(await aside.locator(".description-view").textContent()).toContain(
      "[plain js](javascript:window.__pwned='link')",
    );

    const home = page.url();
    const popups: string[] = [];
    page.context().on("page", (popup) => popups.push(popup.url()));
    await aside.locator(".description-view").getByRole("link", { name: "docs" }).click();
    await aside.locator(".description-view").getByText("plain js").click();
    expect(page.url()).toBe(home);
    expect(wired.violations).toEqual([]);
    expect(wired.pageErrors).toEqual([]);
    await page.locator(card(key)).waitFor();
    expect(await aside.getByLabel("Title").inputValue()).toBe("Seeded ticket 2");
  });
});

describe("the user's own comments", () => {
  it("edits and deletes a comment, each with an Undo that brings it back", async () => {
    const { host } = harness();
    const key = keys[2]!;
    const page = await openPage(key);
    const aside = await openTicket(page, key);
    await aside.getByRole("textbox", { name: "Comment" }).fill("First take");
    await page.keyboard.press("Control+Enter");
    await aside.getByRole("button", { name: "Edit your comment" }).waitFor();
    expect(await comments(key)).toEqual(["First take"]);

    await aside.getByRole("button", { name: "Edit your comment" }).click();
    const field = aside.getByRole("textbox", { name: "Edit your comment" });
    await field.fill("Second take");
    await aside.locator(".comment-edit-form").getByRole("button", { name: "Save" }).click();
    const edited = await toast(page, `${key} comment edited`);
    expect(await comments(key)).toEqual(["Second take"]);
    await edited.getByRole("button", { name: /Undo/ }).click();
    await toast(page, `${key} comment restored`);
    expect(await comments(key)).toEqual(["First take"]);

    await aside.getByRole("button", { name: "Delete your comment" }).click();
    const deleted = await toast(page, `${key} comment deleted`);
    expect(await comments(key)).toEqual([]);
    await deleted.getByRole("button", { name: /Undo/ }).click();
    await toast(page, `${key} comment restored`);
    expect(await comments(key)).toEqual(["First take"]);
    await aside.getByText("First take").waitFor();
    expect((await callsOf(host, "edit_ticket")).map((call) => Object.keys(editOf(call)))).toEqual([
      ["comment"],
      ["editComment"],
      ["editComment"],
      ["removeComment"],
      ["restoreComment"],
    ]);
  });
});

describe("the attachments rail", () => {
  it("shows five of six rows until asked for all, and re-attaches the orphan file", async () => {
    const { host } = harness();
    const key = keys[3]!;
    const scratch = join(host.workFolder, "scratch-rail");
    mkdirSync(scratch, { recursive: true });
    for (const n of [1, 2, 3, 4, 5]) {
      const file = join(scratch, `part-${n}.txt`);
      writeFileSync(file, `part ${n}\n`);
      await cli(root, ["ticket", "attach", key, file], AGENT);
    }
    // A file in the folder that the ticket does not list.
    writeFileSync(join(ticketFolder(root, key), "attachments", "left-behind.txt"), "still here\n");

    const page = await openPage(key);
    const aside = await openTicket(page, key);
    const rail = aside.locator(".panel-section.references");
    const toggle = rail.locator(".references-toggle");
    expect(await toggle.textContent()).toContain("References 6");
    if ((await toggle.getAttribute("aria-expanded")) !== "true") await toggle.click();
    const rows = rail.locator(".attachment-row");
    await expect.poll(() => rows.count()).toBe(5);
    await rail.getByRole("button", { name: "View all 6" }).click();
    await expect.poll(() => rows.count()).toBe(6);
    const orphan = rows.nth(5);
    expect(await orphan.getAttribute("class")).toContain("orphan");
    expect(await orphan.locator(".attachment-state").textContent()).toBe("not attached");
    expect(await rows.locator(".attachment-name").allTextContents()).toEqual([
      "part-1.txt",
      "part-2.txt",
      "part-3.txt",
      "part-4.txt",
      "part-5.txt",
      "left-behind.txt",
    ]);

    await orphan.getByRole("button", { name: "Actions for left-behind.txt" }).click();
    await page.getByRole("menuitem", { name: /Re-attach/ }).click();
    await toast(page, `${key} re-attached · left-behind.txt`);
    const [reattached] = await waitForCalls(host, "reattach_attachment", 1);
    expect(reattached!.status).toBe(200);
    const detail = await show(key);
    expect(detail.ticket.attachments.map((attachment) => attachment.name)).toEqual([
      "part-1.txt",
      "part-2.txt",
      "part-3.txt",
      "part-4.txt",
      "part-5.txt",
      "left-behind.txt",
    ]);
    expect(detail.orphanAttachments).toEqual([]);
    await expect.poll(() => rail.locator(".attachment-row.orphan").count()).toBe(0);
    // Collapsed again, the row that just landed stays in sight beside the first five.
    await rail.getByRole("button", { name: "Show fewer" }).click();
    await rail.getByRole("button", { name: "View all 6" }).waitFor();
    expect(await rows.locator(".attachment-name").last().textContent()).toBe("left-behind.txt");
    expect(await rows.count()).toBe(6);
  });
});

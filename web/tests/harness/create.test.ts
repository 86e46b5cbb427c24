// Creating tickets from the page on the real command layer: quick create
// with the key the next ticket will most likely get, the minted key taking
// the provisional card's place, Undo archiving instead of deleting, "Create
// more", held files attached once the ticket exists, the keys of a refused
// form come back kept inside it, and the full editor
// with its checklist and a label defined on the way. Every outcome is read
// back from disk with the command line tool.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { harnessPerFile } from "./browser";
import { showTicket } from "./cli";
import {
  callsOf,
  card,
  handFiles,
  openOnProject,
  panel,
  ticketFolder,
  ticketPath,
  toast,
  waitForCalls,
  writeTicketFile,
} from "./panel-steps";
import type { SeededProject } from "./test-host";

const { harness, open } = harnessPerFile();

interface Detail {
  ticket: {
    key: string;
    title: string;
    status: string;
    priority: string;
    labels: string[];
    archivedAt?: string;
    checklist: Array<{ text: string; checked: boolean }>;
    attachments: Array<{ name: string; file: string; size: number }>;
  };
}

const show = (root: string, key: string) => showTicket<Detail>(root, key);
const keyOfCreate = (answer: unknown) => (answer as { ticket: { key: string } }).ticket.key;

let seeded: SeededProject;
let root: string;

beforeAll(async () => {
  // The highest key in use is TW-41k: the next ticket is numbered 42.
  seeded = await harness().host.seed({ name: "Creation", key: "TW", tickets: 1 });
  root = seeded.project.rootPath;
  writeTicketFile(root, "TW-41k", { title: "The forty-first" });
});

async function openQuickCreate(page: Page) {
  await page.locator("body").press("c");
  const form = page.locator("form.quick-create-modal");
  await form.waitFor();
  return form;
}

describe("quick create", () => {
  it("shows TW-42, puts the card up at once, swaps in the minted key, and Undo archives the file it keeps", async () => {
    const { host } = harness();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    await expect.poll(() => form.locator(".quick-create-context").textContent()).toContain("Creation · TW-42");
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("quick-create-title");

    await page.keyboard.type("Minted after forty-one");
    await host.answers("create_ticket", { hold: true });
    await page.keyboard.press("Control+Enter");
    // The provisional card has the number and no letter while the write is out.
    await page.locator(card("TW-42")).waitFor();
    await expect.poll(() => form.count()).toBe(0);
    await host.answers("create_ticket", { hold: false });

    const [created] = await waitForCalls(host, "create_ticket", 1);
    const key = keyOfCreate(created!.answer);
    expect(key).toMatch(/^TW-42[a-z]$/);
    await page.locator(card(key)).waitFor();
    expect(await page.locator(card("TW-42")).count()).toBe(0);
    expect(await page.locator(card(key)).textContent()).toContain("Minted after forty-one");
    await expect
      .poll(() => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.ticketKey))
      .toBe(key);

    const shown = await toast(page, `${key} created`);
    await shown.getByRole("button", { name: /Undo/ }).click();
    await toast(page, `${key} archived — v0 never deletes a ticket file`);
    const archived = await show(root, key);
    expect(archived.ticket.title).toBe("Minted after forty-one");
    expect(archived.ticket.archivedAt).toEqual(expect.any(String));
    expect(existsSync(ticketPath(root, key))).toBe(true);
  });

  it("with Create more, stays open for the next ticket: title and description emptied, the rest kept", async () => {
    const { host } = harness();
    await host.clearCalls();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    await form.getByLabel("Create more").check();
    await form.getByRole("button", { name: /^Priority:/ }).click();
    await page.getByRole("menuitemradio", { name: "P2" }).click();
    await form.getByRole("button", { name: /^Status:/ }).click();
    await page.getByRole("menuitemradio", { name: "In Progress" }).click();

    const title = form.getByLabel("Title");
    await title.fill("First of a run");
    await form.getByLabel("Description").fill("One of several.");
    await form.getByRole("button", { name: /^Create/ }).click();
    await waitForCalls(host, "create_ticket", 1);
    await expect.poll(() => title.inputValue()).toBe("");
    expect(await form.getByLabel("Description").inputValue()).toBe("");
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("quick-create-title");
    expect(await form.getByRole("button", { name: /^Status:/ }).getAttribute("aria-label")).toBe("Status: In Progress");
    expect(await form.getByRole("button", { name: /^Priority:/ }).getAttribute("aria-label")).toBe("Priority: P2");

    await title.fill("Second of a run");
    await page.keyboard.press("Control+Enter");
    const calls = await waitForCalls(host, "create_ticket", 2);
    expect(await form.count()).toBe(1);
    const keys = calls.map((call) => keyOfCreate(call.answer));
    const details = await Promise.all(keys.map((key) => show(root, key)));
    expect(details.map(({ ticket }) => [ticket.title, ticket.status, ticket.priority])).toEqual([
      ["First of a run", "in_progress", "p2"],
      ["Second of a run", "in_progress", "p2"],
    ]);
    expect(calls.map((call) => (call.arguments as { request: { description?: string } }).request.description)).toEqual([
      "One of several.",
      "",
    ]);
  });

  it("comes back with the title and the files after a refusal, and the toast names the folder it could not write", async () => {
    const { host } = harness();
    await host.clearCalls();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    await form.getByLabel("Title").fill("Written into a read-only project");
    await handFiles(form.getByLabel("Description"), "drop", [{ name: "notes.txt", type: "text/plain", size: 1_000 }]);
    const held = form.locator(".held-files .attachment-chip");
    await held.first().waitFor();
    await form.getByRole("button", { name: /^Priority:/ }).click();
    await page.getByRole("menuitemradio", { name: "P1" }).click();
    // The error the library gives for a project folder the user cannot write
    // (tests run as root, where no folder refuses a write).
    await host.failNext("create_ticket", {
      code: "permission_denied",
      message: "Creating the ticket directory failed for TW-42. The file or the folder it is in is read-only.",
      recoverable: true,
      context: { cause: "readOnly", fileName: "TW-42", path: join(root, ".tarnwick/tickets/TW-42") },
    });
    await page.keyboard.press("Control+Enter");
    const shown = await toast(
      page,
      "The ticket could not be created. Creating the ticket directory failed for TW-42. The file or the folder it is in is read-only. Give yourself write access to it and to its folder, then try again.",
    );
    // Long as it is, it wraps inside the window.
    const box = await shown.boundingBox();
    expect(box !== null && box.x >= 0 && box.x + box.width <= 1280).toBe(true);
    await form.waitFor();
    expect(await form.getByLabel("Title").inputValue()).toBe("Written into a read-only project");
    expect(await form.getByRole("button", { name: /^Priority:/ }).getAttribute("aria-label")).toBe("Priority: P1");
    expect(await held.allTextContents()).toEqual([expect.stringContaining("notes.txt")]);
    await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toContain("quick-create-title");
    await page.screenshot({ path: "/tmp/flows-create-refused.png" });

    // Once the folder can be written, the same form creates it.
    await page.keyboard.press("Control+Enter");
    const calls = await waitForCalls(host, "create_ticket", 2);
    await waitForCalls(host, "attach_bytes", 1);
    const { ticket } = await show(root, keyOfCreate(calls[1]!.answer));
    expect([ticket.title, ticket.priority]).toEqual(["Written into a read-only project", "p1"]);
    expect(ticket.attachments.map((attachment) => attachment.name)).toEqual(["notes.txt"]);
    await expect.poll(() => form.count()).toBe(0);
  });

  it("keeps the keys and the focus inside a refused form come back: nothing behind it takes either", async () => {
    const { host } = harness();
    await host.clearCalls();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    const title = form.getByLabel("Title");
    await title.fill("Refused again");
    await host.failNext("create_ticket", {
      code: "permission_denied",
      message: "Creating the ticket directory failed for TW-42. The file or the folder it is in is read-only.",
      recoverable: true,
    });
    await page.keyboard.press("Control+Enter");
    await toast(page, /The ticket could not be created/);
    await form.waitFor();
    const active = () => page.evaluate(() => document.activeElement?.className ?? "");
    await expect.poll(active).toContain("quick-create-title");

    // A card behind the scrim given the focus (a request served late) gives it back to the title.
    await page.locator(card("TW-41k")).evaluate((element: HTMLElement) => element.focus());
    await expect.poll(active).toContain("quick-create-title");
    // The focus left on the page's body: Tab comes into the form, Enter opens nothing behind it.
    for (const key of ["Tab", "Enter"]) {
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.keyboard.press(key);
      expect(await form.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    }
    expect(await panel(page, "TW-41k").count()).toBe(0);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("Escape");
    await expect.poll(() => form.count()).toBe(0);

    // A right click on the header leaves the focus nowhere; Escape still closes the form.
    const again = await openQuickCreate(page);
    await again.locator(".quick-create-context").click({ button: "right" });
    await page.keyboard.press("Escape");
    await expect.poll(() => again.count()).toBe(0);
    expect(await callsOf(host, "create_ticket")).toHaveLength(1);
  });

  it("refuses a 12 MB file at once, holds a 1 KB one, and attaches it once the ticket exists", async () => {
    const { host } = harness();
    await host.clearCalls();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    await form.getByLabel("Title").fill("Comes with notes");
    await handFiles(form.getByLabel("Description"), "drop", [
      { name: "recording.bin", type: "application/octet-stream", size: 12_000_000 },
      { name: "notes.txt", type: "text/plain", size: 1_000 },
    ]);
    const refused = form.locator(".attach-status .attach-row.refused");
    await refused.getByText("recording.bin is 12.0 MB. Attachments can be up to 10 MB.").waitFor();
    await refused.getByText("Trim or compress it, or put it somewhere else and link to it.").waitFor();
    const held = form.locator(".held-files");
    await held.getByText("Attached when the ticket is created:").waitFor();
    expect(await held.locator(".attachment-chip").allTextContents()).toEqual([expect.stringContaining("notes.txt")]);
    expect(await held.getByRole("button", { name: "Don’t attach notes.txt" }).count()).toBe(1);
    await refused.getByRole("button", { name: "Dismiss" }).click();
    await expect.poll(() => refused.count()).toBe(0);

    await page.keyboard.press("Control+Enter");
    const [created] = await waitForCalls(host, "create_ticket", 1);
    const key = keyOfCreate(created!.answer);
    const [attached] = await waitForCalls(host, "attach_bytes", 1);
    // The file went against the hash the create answered with.
    expect(attached!.headers?.["x-expected-hash"]).toBe(
      (created!.answer as { ticket: { contentHash: string } }).ticket.contentHash,
    );
    expect(attached!.status).toBe(200);
    const { ticket } = await show(root, key);
    expect(ticket.attachments.map(({ name, size }) => [name, size])).toEqual([["notes.txt", 1000]]);
    const stored = readFileSync(join(ticketFolder(root, key), ticket.attachments[0]!.file), "utf8");
    expect(stored).toHaveLength(1000);
    expect(stored.startsWith("abcdefghij")).toBe(true);
    expect((await callsOf(host, "attach_bytes")).length).toBe(1);
  });
});

describe("the full editor", () => {
  it("carries the title over, keeps two checklist items in order, defines a label, and opens the new ticket", async () => {
    const { host } = harness();
    await host.clearCalls();
    const { page } = await openOnProject(host, open, seeded.project.id, "TW-41k");
    const form = await openQuickCreate(page);
    await form.getByLabel("Title").fill("Planned in full");
    await form.getByRole("button", { name: "Open full editor →" }).click();

    const editor = page.locator("aside.create-panel");
    await editor.waitFor();
    expect(await editor.getAttribute("aria-label")).toMatch(/^New ticket TW-\d+$/);
    expect(await editor.getByLabel("Title").inputValue()).toBe("Planned in full");
    const add = editor.getByLabel("Add a checklist item");
    await add.fill("Sketch the flow");
    await add.press("Enter");
    await add.fill("Write it down");
    await add.press("Enter");
    await expect.poll(() => editor.locator(".checklist-row.draft").count()).toBe(2);

    // A label the project does not have yet, defined from the picker.
    await editor.getByRole("button", { name: "Labels: none" }).click();
    const name = page.getByLabel("New label name");
    await name.fill("Needs design");
    await page.locator(".derived-key-line").filter({ hasText: "needs-design" }).waitFor();
    await page.getByRole("button", { name: "Add label" }).click();
    await toast(page, "Added the needs-design label");
    await editor.getByRole("button", { name: "Labels: Needs design" }).waitFor();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    // Escape closes the form, then the menu; the editor stays.
    await editor.getByRole("button", { name: /^Create ticket/ }).click();

    const [created] = await waitForCalls(host, "create_ticket", 1);
    const key = keyOfCreate(created!.answer);
    await panel(page, key).locator(".panel-title").waitFor();
    const { ticket } = await show(root, key);
    expect(ticket.title).toBe("Planned in full");
    expect(ticket.checklist.map(({ text, checked }) => [text, checked])).toEqual([
      ["Sketch the flow", false],
      ["Write it down", false],
    ]);
    expect(ticket.labels).toEqual(["needs-design"]);
    const yaml = readFileSync(join(root, ".tarnwick/tarnwick.yaml"), "utf8");
    expect(yaml).toMatch(/needs-design:\s*\n\s+name: Needs design/);
    expect(readdirSync(join(root, ".tarnwick/tickets")).filter((folder) => folder.startsWith("TW-4"))).toContain(key);
  });
});

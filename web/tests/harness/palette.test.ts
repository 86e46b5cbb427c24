// The command palette, the page-wide keys and the zoom keys in Chromium on
// the real command layer: a typed key opening its ticket, Escape layer by
// layer, which keys stand down where, the zoom queue and its stored level,
// the search through the back end's index, and a write refused over a
// changed file held for the ticket's panel.
import { harnessPerFile, type Harness } from "./browser";
import { cli, showTicket } from "./cli";
import type { SeededProject } from "./test-host";
import { callsOf, exactly, focusedLabel, projectOnScreen, storePreferences, storedPreferences } from "./sidebar-steps";

const { harness: current, open: openPage } = harnessPerFile();
let harness: Harness;
// A step that waits in vain fails on its own line, well before the test's time-out.
const open: typeof openPage = async (options) => {
  const wired = await openPage(options);
  wired.page.setDefaultTimeout(20_000);
  return wired;
};
let tarn: SeededProject;
beforeAll(async () => {
  harness = current();
  // Registry order: Tarn is ⌘1, Other ⌘2.
  tarn = await harness.host.seed({ name: "Tarn", key: "TW", tickets: 150, title: "alpha ticket" });
  await harness.host.seed({ name: "Other", key: "OT", tickets: 1 });
});

/** A page on Tarn: the project the preferences name is the one start-up opens. */
async function openTarn(options: Parameters<typeof open>[0] = {}) {
  await storePreferences(harness.host, {
    ...(await storedPreferences(harness.host)),
    activeProjectId: tarn.project.id,
  });
  const wired = await open(options);
  await projectOnScreen(wired.page, "Tarn");
  await wired.page.locator("[data-ticket-key]").first().waitFor();
  return wired;
}

const palette = (page: import("playwright-core").Page) => page.getByRole("dialog", { name: "Command palette" });

describe("the palette", () => {
  it("leads with the ticket a typed number names and opens it on Enter", async () => {
    const { page } = await openTarn();
    const twelve = tarn.keys[11]!;
    expect(twelve).toMatch(/^TW-12[a-z]$/);
    await page.keyboard.press("Control+k");
    const input = palette(page).getByLabel("Command palette input");
    await expect.poll(() => focusedLabel(page)).toBe("Command palette input");
    await input.fill("12");
    const first = palette(page).getByRole("option").first();
    await expect(first.textContent()).resolves.toContain(twelve);
    await input.press("Enter");
    await page.getByRole("complementary", { name: `Ticket ${twelve}` }).waitFor();
    await expect(palette(page).count()).resolves.toBe(0);
  });

  it("steps back from a picker with Escape, closes from the root, and gives the focus back", async () => {
    const { page } = await openTarn();
    const card = page.locator("[data-ticket-key]").first();
    await card.focus();
    const key = await card.getAttribute("data-ticket-key");
    await page.keyboard.press("Control+k");
    const input = palette(page).getByLabel("Command palette input");
    await input.fill("ordering");
    await input.press("Enter");
    await palette(page).getByRole("listbox", { name: "ordering options" }).waitFor();
    await expect(input.getAttribute("placeholder")).resolves.toBe("Search…");

    await page.keyboard.press("Escape");
    await palette(page).getByRole("listbox", { name: "Commands" }).waitFor();
    expect(await input.inputValue()).toBe("");
    await expect(input.getAttribute("placeholder")).resolves.toBe("Type a command…");

    await page.keyboard.press("Escape");
    await expect.poll(() => palette(page).count()).toBe(0);
    await expect
      .poll(() =>
        page.evaluate(() => document.activeElement?.closest("[data-ticket-key]")?.getAttribute("data-ticket-key")),
      )
      .toBe(key);
  });

  it("asks the index once after the typing pauses and notes the first hundred matches", async () => {
    const { page } = await openTarn({ beforeLoad: (p) => p.clock.install() });
    await page.keyboard.press("Control+k");
    const input = palette(page).getByLabel("Command palette input");
    await input.fill("Search tickets");
    await input.press("Enter");
    await palette(page).getByRole("listbox", { name: "search options" }).waitFor();
    // The empty query is asked at once.
    await expect
      .poll(async () => (await callsOf(harness.host, "search_tickets")).map((call) => call.arguments))
      .toEqual([{ projectId: tarn.project.id, query: "" }]);
    await harness.host.clearCalls();

    // Time stands still while the keys go in: however slow the typing, the pause decides.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    await input.pressSequentially("alpha");
    await page.clock.runFor(150);
    await expect.poll(async () => (await callsOf(harness.host, "search_tickets")).length).toBe(1);
    const note = palette(page).getByText("Showing the first 100 matches. Narrow the query to see the rest.");
    await note.waitFor();
    expect((await callsOf(harness.host, "search_tickets")).map((call) => call.arguments)).toEqual([
      { projectId: tarn.project.id, query: "alpha" },
    ]);
    expect(await palette(page).getByRole("option").count()).toBe(100);
    await expect(
      palette(page)
        .getByText(
          "Searches keys, titles, labels, and descriptions in the index — more than the header filter, which reads the rows on screen.",
        )
        .count(),
    ).resolves.toBe(1);

    // Fewer than the limit: no note.
    await input.pressSequentially(" ticket 15");
    await page.clock.runFor(150);
    await expect.poll(async () => (await callsOf(harness.host, "search_tickets")).length).toBe(2);
    await expect.poll(() => palette(page).getByRole("option").count()).toBe(2);
    await expect(note.count()).resolves.toBe(0);
    await page.clock.resume();
  });
});

describe("keys that stand down and keys that stay live", () => {
  type Where = "filter" | "palette" | "creation";
  const cases: Array<{ where: Where; keys: string; then: string }> = [
    { where: "filter", keys: "c", then: "typed" },
    { where: "filter", keys: "Control+f", then: "filter focused" },
    { where: "filter", keys: "Control+k", then: "palette" },
    { where: "palette", keys: "Control+2", then: "nothing switched" },
    { where: "creation", keys: "Control+Comma", then: "no settings" },
    { where: "filter", keys: "Control+2", then: "Other" },
  ];

  it("follows the table, case after case on one page", async () => {
    const { page } = await openTarn();
    const filter = page.getByLabel("Filter tickets");
    const creation = page.getByRole("form", { name: "Create a ticket" });
    for (const { where, keys, then } of cases) {
      const named = `${keys} with ${where} open: ${then}`;
      if (where === "filter") {
        await filter.focus();
      } else if (where === "palette") {
        await page.keyboard.press("Control+k");
        await palette(page).waitFor();
      } else {
        // From the page itself, not from the field the palette gave the focus back to.
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
        await page.keyboard.press("c");
        await creation.waitFor();
      }
      await page.keyboard.press(keys);

      switch (then) {
        case "typed":
          expect(await filter.inputValue(), named).toBe("c");
          await expect(creation.count(), named).resolves.toBe(0);
          await filter.fill("");
          break;
        case "filter focused":
          await expect.poll(() => focusedLabel(page), { message: named }).toBe("Filter tickets");
          break;
        case "palette":
          await palette(page).waitFor();
          break;
        case "nothing switched":
          await expect(palette(page).count(), named).resolves.toBe(1);
          expect(await page.locator(".project-heading").textContent(), named).toBe("Tarn");
          break;
        case "no settings":
          await expect(creation.count(), named).resolves.toBe(1);
          await expect(page.getByRole("region", { name: exactly("Project settings") }).count(), named).resolves.toBe(0);
          break;
        case "Other":
          await projectOnScreen(page, "Other");
          break;
      }
      // Back to the board with no layer open, one layer at a time.
      for (const layer of [palette(page), creation]) {
        if ((await layer.count()) === 0) continue;
        await page.keyboard.press("Escape");
        await expect.poll(() => layer.count(), { message: `closing after ${named}` }).toBe(0);
      }
      // The palette hands the focus back on the next frame: let it land before the next case moves it.
      await expect.poll(() => focusedLabel(page), { message: `focus back after ${named}` }).not.toBe("");
    }
  });
});

describe("zoom", () => {
  it("sends one step per press in order, keeps the level, and forgets it at actual size", async () => {
    const { page } = await openTarn();
    await harness.host.clearCalls();
    const before = (await harness.host.zoomSteps()).length;
    for (let press = 0; press < 3; press += 1) await page.keyboard.press("Control+Equal");
    await expect.poll(async () => (await storedPreferences(harness.host)).zoom).toBe(150);
    const steps = await callsOf(harness.host, "zoom_app");
    expect(steps.map((call) => [call.arguments, call.answer])).toEqual([
      [{ intent: "in" }, 110],
      [{ intent: "in" }, 125],
      [{ intent: "in" }, 150],
    ]);
    // One after the other: each was sent once the one before was answered.
    expect(steps[1]!.startedMs).toBeGreaterThanOrEqual(steps[0]!.answeredMs);
    expect(steps[2]!.startedMs).toBeGreaterThanOrEqual(steps[1]!.answeredMs);
    expect((await harness.host.zoomSteps()).slice(before)).toEqual([1.1, 1.25, 1.5]);

    await page.keyboard.press("Control+0");
    await expect.poll(async () => "zoom" in (await storedPreferences(harness.host))).toBe(false);
    expect((await callsOf(harness.host, "zoom_app")).at(-1)?.arguments).toEqual({ intent: "reset" });
  });

  it("forgets a stored level that is not on the ladder at start-up", async () => {
    await storePreferences(harness.host, { ...(await storedPreferences(harness.host)), zoom: 95 });
    await harness.host.clearCalls();
    const { page } = await openTarn();
    await expect.poll(async () => "zoom" in (await storedPreferences(harness.host))).toBe(false);
    const restored = await callsOf(harness.host, "restore_zoom");
    expect(restored.map((call) => [call.arguments, call.answer])).toEqual([[{ level: 95 }, null]]);
    expect(page.isClosed()).toBe(false);
  });
});

describe("a palette write refused over a changed file", () => {
  it("is held for the ticket's panel, where Keep mine writes it over the newer file", async () => {
    const { page } = await openTarn();
    const card = page.locator("[data-ticket-key]").first();
    const key = (await card.getAttribute("data-ticket-key"))!;
    await harness.host.clearCalls();
    await harness.host.events("hold");
    try {
      // Changed from a terminal; the page has not heard of it.
      await cli(tarn.project.rootPath, ["ticket", "edit", key, "--priority", "p1"], { agentId: "terminal" });
      await card.focus();
      await page.keyboard.press("Control+k");
      await palette(page)
        .getByRole("option", { name: /Change status/ })
        .click();
      await palette(page).getByRole("option", { name: /^Done/ }).click();

      const shown = page.locator(".toast-stack .toast");
      await expect
        .poll(() => shown.locator(".toast-message").textContent())
        .toContain("Your change is held — open the ticket to keep it or take theirs.");
      await shown.getByRole("button", { name: "Open ticket" }).click();
      const banner = page.locator(`.ticket-panel[aria-label="Ticket ${key}"] .conflict-banner`);
      await banner.waitFor();
      await banner.getByRole("button", { name: "Keep mine" }).click();
      await expect.poll(() => banner.count()).toBe(0);

      const edits = (await callsOf(harness.host, "edit_ticket")).map(
        (call) => [(call.arguments as { request: { edit: object } }).request.edit, call.status] as const,
      );
      expect(edits).toEqual([
        [{ status: "done" }, 400],
        [{ status: "done" }, 200],
      ]);
      const { ticket } = await showTicket<{ ticket: { status: string; priority: string } }>(tarn.project.rootPath, key);
      expect([ticket.status, ticket.priority]).toEqual(["done", "p1"]);
    } finally {
      await harness.host.events("release");
    }
  });
});

// Project settings in Chromium on the real command layer, with the project
// file read back: the panel's keys, the attention days, a label whose name
// needs folding, labels the tool added read on opening, on the window's
// return and on the project's changes, an estimate switched off while tickets hold estimates, the
// danger zone, a theme change followed by an outside edit, and the one-time
// command-line sheet on a fresh data folder.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { harnessPerFile, type Harness } from "./browser";
import { cli } from "./cli";
import type { SeededProject } from "./test-host";
import { callsOf, exactly, focusedLabel, projectOnScreen, registry, storedPreferences, toast } from "./sidebar-steps";

const { harness: current, open: openPage } = harnessPerFile();
let harness: Harness;
// A step that waits in vain fails on its own line, well before the test's time-out.
const open: typeof openPage = async (options) => {
  const wired = await openPage(options);
  wired.page.setDefaultTimeout(20_000);
  return wired;
};
let project: SeededProject;
beforeAll(async () => {
  harness = current();
  project = await harness.host.seed({ name: "Settings", key: "ST", tickets: 3 });
});

const yaml = () => readFileSync(join(project.project.rootPath, ".tarnwick", "tarnwick.yaml"), "utf8");
const settings = (page: Page) => page.getByRole("region", { name: exactly("Project settings") });

async function openSettings(section?: string) {
  const wired = await open();
  const { page } = wired;
  await projectOnScreen(page, "Settings");
  await page.locator("[data-ticket-key]").first().waitFor();
  await page.keyboard.press("Control+Comma");
  await settings(page).waitFor();
  if (section !== undefined) await settings(page).getByRole("tab", { name: section }).click();
  return wired;
}

describe("the command-line sheet on a fresh data folder", () => {
  // The test host is no app bundle: the tool has no copy beside it.
  const ABSENT = {
    state: "absent",
    sourcePath: "/opt/Tarnwick/tarnwick",
    linkPath: "/usr/local/bin/tarnwick",
    currentTarget: null,
    manualCommand: "sudo mkdir -p /usr/local/bin && sudo ln -sf /opt/Tarnwick/tarnwick /usr/local/bin/tarnwick",
  };

  it("answers unavailable on the host itself", async () => {
    const answer = await harness.host.call("command_line_status", "{}");
    expect(JSON.parse(answer.body)).toMatchObject({ state: "unavailable", linkPath: "/usr/local/bin/tarnwick" });
  });

  it("opens once with the tool absent; Skip for now is stored and no sheet follows a reload", async () => {
    expect(await storedPreferences(harness.host)).not.toHaveProperty("commandLinePrompted");
    await harness.host.answerWith("command_line_status", ABSENT);
    try {
      const { page } = await open();
      const sheet = page.getByRole("dialog", { name: "Use Tarnwick with Agents" });
      await sheet.waitFor();
      await expect(sheet.getByRole("button", { name: "Install" }).count()).resolves.toBe(1);
      await page.locator("[data-ticket-key]").first().waitFor();
      await sheet.getByRole("button", { name: "Skip for now" }).click();
      await toast(page, "Skipped. Settings › Command line has it whenever you want it.").waitFor();
      // The focus lands on the view's tab stop, so j walks the cards at once.
      const focusedKey = () =>
        page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.ticketKey ?? null);
      await expect.poll(focusedKey).toBe(project.keys[0]);
      await page.keyboard.press("j");
      await expect.poll(focusedKey).toBe(project.keys[1]);
      await expect.poll(async () => (await storedPreferences(harness.host)).commandLinePrompted).toBe(true);

      await harness.host.clearCalls();
      await page.reload();
      await projectOnScreen(page, "Settings");
      await expect.poll(async () => (await callsOf(harness.host, "command_line_status")).length).toBeGreaterThan(0);
      await page.locator("[data-ticket-key]").first().waitFor();
      await expect(sheet.count()).resolves.toBe(0);
    } finally {
      await harness.host.answerWith("command_line_status");
    }
  });
});

describe("the panel", () => {
  it("opens on General with its first control focused; nine tabs, the arrows wrap", async () => {
    const { page } = await openSettings();
    await expect.poll(() => focusedLabel(page)).toBe("Name");
    const tabs = settings(page).getByRole("tab");
    expect(await tabs.allTextContents()).toEqual([
      "General",
      "Theme",
      "Labels",
      "Properties",
      "Status fields",
      "Shortcuts",
      "Command line",
      "Updates",
      "Danger zone",
    ]);
    const general = settings(page).getByRole("tab", { name: "General" });
    await general.focus();
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Danger zone");
    await expect(settings(page).getByRole("tab", { name: "Danger zone" }).getAttribute("aria-selected")).resolves.toBe(
      "true",
    );
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("General");
    // Only the current tab is in the tab order.
    expect(await tabs.evaluateAll((all) => all.filter((tab) => tab.tabIndex === 0).length)).toBe(1);
  });
});

describe("the project file", () => {
  it("commits attention days and puts back what it refuses without sending anything", async () => {
    const { page } = await openSettings("Properties");
    const region = settings(page).getByRole("region", { name: "Properties" });
    // The box follows the write's answer, not the click.
    await region.getByLabel("Due date").click();
    await toast(page, "Due date turned on").waitFor();
    const days = region.getByLabel("Attention days");
    await days.fill("003");
    await days.press("Enter");
    await toast(page, "Due dates highlight from 3 days out").waitFor();
    await expect.poll(yaml).toMatch(/attention_days: 3\b/);
    const sent = (await callsOf(harness.host, "set_project_due_window")).length;

    for (const refused of ["-1", "2.5", "", "3"]) {
      await days.fill(refused);
      await days.press("Enter");
      expect(await days.inputValue(), `after ${JSON.stringify(refused)}`).toBe("3");
    }
    expect((await callsOf(harness.host, "set_project_due_window")).length).toBe(sent);
    expect(yaml()).toMatch(/attention_days: 3\b/);
  });

  it("adds a label under the slug its name folds to, and a taken slug disables Add label", async () => {
    const { page } = await openSettings("Labels");
    const region = settings(page).getByRole("region", { name: "Labels" });
    const name = region.getByLabel("New label name");
    const add = region.getByRole("button", { name: "Add label" });
    await name.fill("Émigré UI");
    await expect(region.locator(".definition-derived").textContent()).resolves.toContain("emigre-ui");
    await add.click();
    await toast(page, "Added the emigre-ui label").waitFor();
    await expect.poll(yaml).toMatch(/emigre-ui/);
    expect(await name.inputValue()).toBe("");
    await expect(region.getByLabel("Name of label emigre-ui").inputValue()).resolves.toBe("Émigré UI");

    await name.fill("Emigre ui");
    await expect(add.isDisabled()).resolves.toBe(true);
  });

  it("shows labels the command line tool added while the window is open: on opening, and on coming back to them", async () => {
    const wired = await open();
    const { page } = wired;
    await projectOnScreen(page, "Settings");
    await page.locator("[data-ticket-key]").first().waitFor();
    const root = project.project.rootPath;
    await cli(root, ["label", "add", "--slug", "from-shell", "--name", "From the shell"]);
    await page.keyboard.press("Control+Comma");
    await settings(page).getByRole("tab", { name: "Labels" }).click();
    const region = settings(page).getByRole("region", { name: "Labels" });
    await expect.poll(() => region.getByLabel("Name of label from-shell").inputValue()).toBe("From the shell");

    // Added while settings show: the window coming back reads the file again.
    await cli(root, ["label", "add", "--slug", "second-shell", "--name", "Second from the shell"]);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => region.getByLabel("Name of label second-shell").inputValue()).toBe("Second from the shell");
    expect(await region.getByLabel("Name of label from-shell").inputValue()).toBe("From the shell");
    await page.screenshot({ path: "/tmp/flows-settings-outside-labels.png" });
  });

  it("shows labels an agent added while the Labels tab shows, once the agent's ticket write comes in", async () => {
    const { page } = await openSettings("Labels");
    const region = settings(page).getByRole("region", { name: "Labels" });
    await region.waitFor();
    const root = project.project.rootPath;
    const agent = { agentId: "labeler", agentName: "Labeler" };
    await cli(root, ["label", "add", "--slug", "agent-made", "--name", "Made by an agent"]);
    await cli(root, ["ticket", "edit", project.keys[0]!, "--label", "agent-made"], agent);
    await expect.poll(() => region.getByLabel("Name of label agent-made").inputValue()).toBe("Made by an agent");
  });

  it("shows a label the command line tool added while the Labels tab shows, with no other change beside it", async () => {
    const { page } = await openSettings("Labels");
    const region = settings(page).getByRole("region", { name: "Labels" });
    await region.waitFor();
    await cli(project.project.rootPath, ["label", "add", "--slug", "alone", "--name", "Added alone"]);
    await expect
      .poll(() => region.getByLabel("Name of label alone").inputValue(), { timeout: 10_000 })
      .toBe("Added alone");
  });

  it("turns Estimate off while three tickets hold estimates, and says what the files keep", async () => {
    const id = project.project.id;
    const on = await harness.host.call(
      "set_project_property_enabled",
      JSON.stringify({ projectId: id, property: "estimate", enabled: true }),
    );
    expect(on.status).toBe(200);
    for (const key of project.keys) await cli(project.project.rootPath, ["ticket", "edit", key, "--estimate", "m"]);

    const { page } = await openSettings("Properties");
    const region = settings(page).getByRole("region", { name: "Properties" });
    await region.getByLabel("Estimate", { exact: true }).click();
    await toast(page, "Estimate turned off · 3 tickets keep their estimates").waitFor();
    await expect(region.getByText("· 3 tickets keep their estimates").count()).resolves.toBe(1);
    const last = (await callsOf(harness.host, "set_project_property_enabled")).at(-1);
    expect(last?.arguments).toEqual({ projectId: id, property: "estimate", enabled: false });
    for (const key of project.keys) {
      const shown = await cli<Record<string, unknown>>(project.project.rootPath, ["ticket", "show", key]);
      expect(JSON.stringify(shown)).toContain('"estimate":');
    }
  });

  it("keeps outside edits arriving after a theme change", async () => {
    const { page } = await openSettings("Theme");
    await settings(page).locator(".theme-choice", { hasText: "Clay" }).click();
    await toast(page, "Theme set to Clay").waitFor();
    await expect.poll(yaml).toMatch(/theme: clay/);
    await page.keyboard.press("Escape");
    await expect.poll(() => settings(page).count()).toBe(0);

    const key = project.keys[0]!;
    await cli(project.project.rootPath, ["ticket", "edit", key, "--title", "Edited from a terminal"], {
      agentId: "claude-code",
    });
    await page.locator(`[data-ticket-key="${key}"]`, { hasText: "Edited from a terminal" }).waitFor();
  });
});

describe("the danger zone", () => {
  it("gives the focus back on cancel, and removing forgets the project only", async () => {
    const { page } = await openSettings("Danger zone");
    const button = settings(page).getByRole("button", { name: "Remove from app" });
    await button.click();
    const dialog = page.getByRole("dialog", { name: "Remove “Settings” from Tarnwick?" });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => focusedLabel(page)).toBe("Remove from app");
    expect((await registry(harness.host)).map((listed) => listed.name)).toEqual(["Settings"]);

    await button.click();
    await dialog.getByRole("button", { name: "Remove from app" }).click();
    await page.locator(".welcome-screen").waitFor();
    await expect(settings(page).count()).resolves.toBe(0);
    expect(await registry(harness.host)).toEqual([]);
    // The files stay.
    expect(yaml()).toMatch(/key: ST/);
  });
});

// The project sidebar and its flows in Chromium on the real command layer:
// opening and creating projects through the folder dialog, reordering,
// starring, removing, the path chip, a ticket started in one project and
// finished in another, and a reload from disk that answers after another
// project was opened. The registry and the project files are read back.
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { harnessPerFile, type Harness } from "./browser";
import { cli } from "./cli";
import {
  callsOf,
  focusedLabel,
  listNames,
  projectOnScreen,
  registry,
  registryNames,
  sidebarList,
  toast,
} from "./sidebar-steps";

const { harness: current, open: openPage } = harnessPerFile();
// A step that waits in vain fails on its own line, well before the test's time-out.
const open: typeof openPage = async (options) => {
  const wired = await openPage(options);
  wired.page.setDefaultTimeout(20_000);
  return wired;
};
let harness: Harness;
beforeAll(() => {
  harness = current();
});

/** A folder of its own under the host's work folder, empty. */
function freshFolder(name: string): string {
  const folder = join(harness.host.workFolder, "folders", name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

describe("opening and creating projects", () => {
  it("opens a folder that already holds a project without the create form", async () => {
    // A project on disk that the app does not know: made, then forgotten.
    const { project } = await harness.host.seed({ name: "Harbor", key: "HAR" });
    expect((await harness.host.call("remove_project", JSON.stringify({ projectId: project.id }))).status).toBe(200);

    const { page } = await open({ waitFor: ".welcome-screen" });
    await harness.host.clearCalls();
    await harness.host.queueDialogAnswers([[project.rootPath]]);
    await page.getByRole("button", { name: "Open a folder" }).click();
    await projectOnScreen(page, "Harbor");

    // The heading shows as the project becomes active, before open_project answers.
    const flow = async () =>
      (await callsOf(harness.host, "folder_holds_project", "register_project", "open_project")).map(
        (call) => `${call.command} ${call.status}`,
      );
    await expect.poll(flow).toEqual(["folder_holds_project 200", "register_project 200", "open_project 200"]);
    expect(await harness.host.dialogs()).toEqual([
      { title: "Open a Tarnwick project", folders: true, multiple: false },
    ]);
    await expect(page.getByRole("heading", { name: "New project" }).count()).resolves.toBe(0);
    await expect(page.locator(".quick-create").count()).resolves.toBe(0);
    expect(await registryNames(harness.host)).toEqual(["Harbor"]);
  });

  it("creates a project under the key its name derives, in the folder chosen", async () => {
    const { page } = await open();
    await projectOnScreen(page, "Harbor");
    const folder = freshFolder("cool");
    await page.locator(".side-panel-actions").getByRole("button", { name: "Create project" }).click();
    const form = page.locator(".side-panel-create");
    await form.getByLabel("Name", { exact: true }).fill("my-cool_app.web");
    await expect(form.getByLabel("Key", { exact: true }).inputValue()).resolves.toBe("MCAW");
    await harness.host.queueDialogAnswers([[folder]]);
    await form.getByRole("button", { name: "Choose folder" }).click();
    await projectOnScreen(page, "my-cool_app.web");

    const yaml = readFileSync(join(folder, ".tarnwick", "tarnwick.yaml"), "utf8");
    expect(yaml).toMatch(/^key: MCAW$/m);
    expect(yaml).toMatch(/^name: my-cool_app\.web$/m);
    const created = (await callsOf(harness.host, "create_project")).at(-1);
    expect(created?.arguments).toEqual({
      request: { rootPath: folder, name: "my-cool_app.web", key: "MCAW", theme: "indigo" },
    });
    await expect(page.locator(".side-panel-create").count()).resolves.toBe(0);
    expect(await listNames(page, "Local")).toEqual(["Harbor", "my-cool_app.web"]);
  });
});

describe("the lists", () => {
  it("moves the third Local project to the top with Alt+ArrowUp twice, and Undo puts it back one place", async () => {
    await harness.host.seed({ name: "Tern", key: "TRN" });
    const { page } = await open();
    await projectOnScreen(page, "my-cool_app.web");
    expect(await listNames(page, "Local")).toEqual(["Harbor", "my-cool_app.web", "Tern"]);

    const tern = sidebarList(page, "Local").getByRole("button", { name: /Tern$/ }).first();
    await expect(tern.getAttribute("aria-keyshortcuts")).resolves.toBe("Meta+3 Alt+ArrowUp Alt+ArrowDown");
    await tern.focus();
    await page.keyboard.press("Alt+ArrowUp");
    await toast(page, "Moved Tern to 2 of 3 · ⌘2").waitFor();
    await page.keyboard.press("Alt+ArrowUp");
    const moved = toast(page, "Moved Tern to 1 of 3 · ⌘1");
    await moved.waitFor();
    expect(await listNames(page, "Local")).toEqual(["Tern", "Harbor", "my-cool_app.web"]);
    await expect.poll(() => registryNames(harness.host)).toEqual(["Tern", "Harbor", "my-cool_app.web"]);
    const moves = await callsOf(harness.host, "move_project_after");
    const ids = Object.fromEntries((await registry(harness.host)).map((project) => [project.name, project.id]));
    expect(moves.slice(-2).map((call) => call.arguments)).toEqual([
      { projectId: ids.Tern, afterProjectId: ids.Harbor },
      { projectId: ids.Tern, afterProjectId: null },
    ]);

    await moved.getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => registryNames(harness.host)).toEqual(["Harbor", "Tern", "my-cool_app.web"]);
    await expect.poll(() => listNames(page, "Local")).toEqual(["Harbor", "Tern", "my-cool_app.web"]);
  });

  it("stars a project from its menu once the answer comes, and the Starred list holds it", async () => {
    const { page } = await open();
    await projectOnScreen(page, "my-cool_app.web");
    expect(await listNames(page, "Starred")).toEqual([]);
    await sidebarList(page, "Local").getByRole("button", { name: "Harbor menu" }).click();
    await page.getByRole("menuitem", { name: /Star project/ }).click();
    await toast(page, "Starred Harbor").waitFor();
    expect(await listNames(page, "Starred")).toEqual(["Harbor"]);
    const starred = (await registry(harness.host)).filter((project) => project.starred).map((project) => project.name);
    expect(starred).toEqual(["Harbor"]);
    // One starred project: its row cannot be moved, even while Local holds three.
    const row = sidebarList(page, "Starred").locator(".project-row");
    await expect(row.getAttribute("draggable")).resolves.toBe("false");
    await expect(row.locator(".project-link").getAttribute("aria-keyshortcuts")).resolves.toBe("Meta+1");
  });

  it("copies the project's path from the path chip", async () => {
    const wired = await open();
    const { page, context } = wired;
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness.host.origin });
    await projectOnScreen(page, "my-cool_app.web");
    const root = (await registry(harness.host)).find((project) => project.name === "my-cool_app.web")!.rootPath;
    await page.getByRole("button", { name: `Copy path — ${root}` }).click();
    await toast(page, "Path copied").waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(root);
  });
});

describe("a ticket started in one project", () => {
  it("asks before creating it in the project on screen, and creates it there", async () => {
    const { page } = await open();
    await projectOnScreen(page, "my-cool_app.web");
    await page.getByLabel("Filter tickets").waitFor();
    await page.locator("body").press("c");
    await page.getByRole("form", { name: "Create a ticket" }).getByLabel("Title").fill("Started in the cool app");
    // Quick create is modal; the full editor takes the panel's place and leaves the sidebar usable.
    await page.getByRole("button", { name: "Open full editor →" }).click();
    const create = page.getByRole("button", { name: "Create ticket" });
    await create.waitFor();
    // Chords that switch projects stand down while creation is open.
    await page.keyboard.press("Control+2");
    await expect(page.locator(".project-heading").textContent()).resolves.toBe("my-cool_app.web");
    await sidebarList(page, "Local").getByRole("button", { name: /Tern$/ }).first().click();
    await projectOnScreen(page, "Tern");
    await create.click();

    const dialog = page.getByRole("dialog", { name: "The active project changed" });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain(
      "This ticket was started in my-cool_app.web, and Tern is the project on screen now. Create it in Tern?",
    );
    const tern = (await registry(harness.host)).find((project) => project.name === "Tern")!;
    expect(await dialog.textContent()).toContain(
      `It lands in ${tern.rootPath} as TRN-1, the next key free in this project.`,
    );
    await expect(callsOf(harness.host, "create_ticket")).resolves.toEqual([]);
    await dialog.getByRole("button", { name: "Create in Tern" }).click();
    await expect.poll(async () => (await callsOf(harness.host, "create_ticket")).length).toBe(1);
    const listed = await cli<{ tickets: Array<{ title: string }> }>(tern.rootPath, ["ticket", "list"]);
    expect(JSON.stringify(listed)).toContain("Started in the cool app");
  });
});

describe("reloading from disk", () => {
  it("leaves the page on the project opened while the rebuild ran", async () => {
    const { page } = await open();
    await sidebarList(page, "Local").getByRole("button", { name: /Tern$/ }).first().click();
    await projectOnScreen(page, "Tern");
    await page.getByText("Started in the cool app").waitFor();
    await harness.host.clearCalls();
    await harness.host.answers("rebuild_index", { hold: true });
    try {
      await page.getByRole("button", { name: "Project settings", exact: true }).click();
      await page.getByRole("menuitem", { name: /Reload from disk/ }).click();
      await sidebarList(page, "Local")
        .getByRole("button", { name: /my-cool_app\.web$/ })
        .first()
        .click();
      await projectOnScreen(page, "my-cool_app.web");
    } finally {
      await harness.host.answers("rebuild_index", { hold: false });
    }
    await expect
      .poll(async () => (await callsOf(harness.host, "rebuild_index")).map((call) => call.status))
      .toEqual([200]);
    // One more call of the page's own, answered after the late one: that answer has landed by then.
    await page.evaluate(() => window.__TARNWICK_HOST__!.invoke("home_dir", "{}", {}));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await projectOnScreen(page, "my-cool_app.web");
    expect(await page.getByText("Started in the cool app").count()).toBe(0);
    // Tern again, as the next flow expects.
    await sidebarList(page, "Local").getByRole("button", { name: /Tern$/ }).first().click();
    await projectOnScreen(page, "Tern");
  });
});

describe("removing the open project", () => {
  it("leaves the welcome screen with the focus on its first button; ⌘K stands down and ⌘1 opens the first", async () => {
    const { page } = await open();
    await projectOnScreen(page, "Tern");
    await sidebarList(page, "Local").getByRole("button", { name: "Tern menu" }).click();
    await page.getByRole("menuitem", { name: /Remove from app/ }).click();
    const dialog = page.getByRole("dialog", { name: "Remove “Tern” from Tarnwick?" });
    await dialog.getByRole("button", { name: "Remove from app" }).click();
    await page.locator(".welcome-screen").waitFor();
    await expect.poll(() => focusedLabel(page)).toBe("Create a project");
    expect(await registryNames(harness.host)).toEqual(["Harbor", "my-cool_app.web"]);
    expect(await listNames(page, "Local")).toEqual(["Harbor", "my-cool_app.web"]);

    // Projects listed, none open: no palette, and the first chord still opens the first project.
    await page.keyboard.press("Control+k");
    await page.keyboard.press("Control+1");
    await projectOnScreen(page, "Harbor");
    await expect(page.getByRole("dialog", { name: "Command palette" }).count()).resolves.toBe(0);
  });
});

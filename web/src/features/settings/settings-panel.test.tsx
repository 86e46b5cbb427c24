// @vitest-environment jsdom
// Project settings in the whole page over the strict fake host: the tab
// list, the commit rules of the fields and the writes each section sends.
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { ProjectReference, Property } from "../../model/records";
import { appStore } from "../../store/app-store";
import { openSettings } from "../../store/navigation";
import { shellStore } from "../../store/shell-store";
import { refuse, type HostCall, type StrictFakeHost } from "../../testing/fake-host";
import { project } from "../../testing/fixtures";
import { indexedRow, propertiesConfig } from "../../testing/rows";
import { renderShell, shellHost } from "../../testing/shell";

let current: ProjectReference;
let host: StrictFakeHost;

/** A host whose project-file writes change the one project and answer it. */
async function start(fields: Partial<ProjectReference> = {}, estimated = 0): Promise<void> {
  current = project("a", { name: "Tarnwick", ...fields });
  const rows = Array.from({ length: estimated }, (_, index) => indexedRow(`TW-${index + 1}`, { estimate: "m" }));
  host = shellHost({ projects: [current], rows: { a: rows } });
  host.on("list_projects", () => [current]);
  // Each write changes the one project as the program would and answers it.
  const answer = (change: (args: Record<string, unknown>) => Partial<ProjectReference>) => (call: HostCall) => {
    current = { ...current, ...change(call.args) };
    return current;
  };
  const properties = (property: Property, change: object) => ({
    properties: { ...current.properties, [property]: { ...current.properties[property], ...change } },
  });
  host
    .on(
      "set_project_due_window",
      answer((args) => properties("due", { attentionDays: args.attentionDays })),
    )
    .on(
      "set_project_estimate_conversion",
      answer((args) => properties("estimate", { hoursPerDay: args.hoursPerDay, daysPerWeek: args.daysPerWeek })),
    )
    .on(
      "set_project_estimate_scale",
      answer((args) => properties("estimate", { values: args.values })),
    )
    .on(
      "set_project_property_enabled",
      answer((args) => properties(args.property as Property, { enabled: args.enabled })),
    )
    .on(
      "add_project_label",
      answer((args) => ({
        labels: { ...current.labels, [String(args.slug)]: { name: String(args.name), color: String(args.color) } },
      })),
    )
    .on(
      "remove_project_label",
      answer((args) => ({
        labels: Object.fromEntries(Object.entries(current.labels).filter(([slug]) => slug !== args.slug)),
      })),
    );
  await renderShell(host);
}

async function open(section: Parameters<typeof openSettings>[0]): Promise<HTMLElement> {
  act(() => openSettings(section));
  await act(() => host.idle());
  return screen.getByRole("region", { name: "Project settings" });
}

async function settle(): Promise<void> {
  await act(() => host.idle());
}

const toast = () => writeStore.getState().toast?.message;

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

describe("the panel", () => {
  it("opens with the section's first control focused, tabs in order, one of them in the tab order", async () => {
    await start();
    await open("general");
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name" }));
    const tabs = within(screen.getByRole("tablist", { name: "Settings sections" })).getAllByRole("tab");
    expect(tabs.map((tab) => tab.textContent)).toEqual([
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
    expect(tabs.filter((tab) => tab.tabIndex === 0)).toEqual([tabs[0]]);
    expect(tabs[8]?.classList.contains("is-danger")).toBe(true);
  });

  it("moves between sections with the arrows, wrapping at both ends, and focuses the tab", async () => {
    await start();
    await open("general");
    const tab = (name: string) => screen.getByRole("tab", { name });
    fireEvent.keyDown(tab("General"), { key: "ArrowUp" });
    expect(shellStore.getState().settingsSection).toBe("danger");
    expect(document.activeElement).toBe(tab("Danger zone"));
    fireEvent.keyDown(tab("Danger zone"), { key: "ArrowDown" });
    fireEvent.keyDown(tab("General"), { key: "ArrowDown" });
    expect(shellStore.getState().settingsSection).toBe("theme");
    expect(document.activeElement).toBe(tab("Theme"));
  });

  it("marks the Updates tab while an update is available", async () => {
    await start();
    await open("general");
    expect(screen.queryByText("An update is available")).toBeNull();
    act(() =>
      shellStore.getState().setUpdateStatus({
        state: "available",
        currentVersion: "0.4.0",
        available: { version: "0.5.0", date: null, notes: null },
        downloaded: false,
        checked: true,
      }),
    );
    expect(within(screen.getByRole("tab", { name: /Updates/ })).getByText("An update is available")).toBeDefined();
  });

  it("closes on Escape unless a changed field takes it", async () => {
    await start();
    await open("general");
    const name = screen.getByRole("textbox", { name: "Name" }) as HTMLInputElement;
    fireEvent.change(name, { target: { value: "Other" } });
    fireEvent.keyDown(name, { key: "Escape" });
    expect(name.value).toBe("Tarnwick");
    expect(shellStore.getState().settingsSection).toBe("general");
    fireEvent.keyDown(name, { key: "Escape" });
    expect(shellStore.getState().settingsSection).toBeUndefined();
  });
});

describe("general", () => {
  it("renames with the trimmed name and leaves an empty or unchanged one alone", async () => {
    await start();
    host.on("update_project_name", (call) => ({ ...current, name: call.args.name as string }));
    await open("general");
    const name = screen.getByRole("textbox", { name: "Name" }) as HTMLInputElement;
    for (const text of ["   ", " Tarnwick "]) {
      fireEvent.change(name, { target: { value: text } });
      fireEvent.blur(name);
      expect(name.value).toBe("Tarnwick");
    }
    fireEvent.change(name, { target: { value: "  Tarn  " } });
    fireEvent.keyDown(name, { key: "Enter" });
    fireEvent.blur(name);
    await settle();
    expect(host.callsOf("update_project_name").map((call) => call.args.name)).toEqual(["Tarn"]);
    expect(toast()).toBe("Renamed to Tarn");
    expect(screen.getByText("set when the project was created")).toBeDefined();
  });
});

describe("theme", () => {
  it("shows the new theme at once, says so, and puts the old one back when the write fails", async () => {
    await start();
    let refusing = false;
    host.on("update_project_theme", (call) => {
      if (refusing) refuse({ code: "io", message: "The project file could not be written", recoverable: true });
      current = { ...current, theme: call.args.theme as string };
      return current;
    });
    await open("theme");
    fireEvent.click(screen.getByRole("radio", { name: "Plum" }));
    expect(appStore.getState().projects[0]?.theme).toBe("plum");
    await settle();
    expect(toast()).toBe("Theme set to Plum");
    refusing = true;
    fireEvent.click(screen.getByRole("radio", { name: "Slate" }));
    expect(appStore.getState().projects[0]?.theme).toBe("slate");
    await settle();
    expect(appStore.getState().projects[0]?.theme).toBe("plum");
    expect(appStore.getState().error?.message).toBe("The project file could not be written");
  });

  it("sets the device's appearance, not the project's", async () => {
    await start();
    await open("theme");
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(appStore.getState().appearance).toBe("dark");
    expect(screen.getByRole("button", { name: "Dark" }).getAttribute("aria-pressed")).toBe("true");
    expect(host.callsOf("update_project_theme")).toEqual([]);
  });
});

describe("properties", () => {
  const due = { due: { enabled: true, attentionDays: 14 } };

  it.each([
    ["007", 7],
    ["-1", undefined],
    ["2.5", undefined],
    ["", undefined],
    ["14", undefined],
  ])("attention days typed as %j", async (text, sent) => {
    await start({ properties: propertiesConfig(due) });
    await open("properties");
    const field = screen.getByRole("textbox", { name: "Attention days" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    const calls = host.callsOf("set_project_due_window").map((call) => call.args.attentionDays);
    if (sent === undefined) {
      expect(calls).toEqual([]);
      expect(field.value).toBe("14");
    } else {
      expect(calls).toEqual([sent]);
      expect(toast()).toBe(`Due dates highlight from ${sent} days out`);
      expect(field.value).toBe(String(sent));
    }
  });

  it("keeps the typed days when the write fails, the failure in the error banner", async () => {
    await start({ properties: propertiesConfig(due) });
    host.on("set_project_due_window", () =>
      refuse({ code: "io", message: "The project file could not be written", recoverable: true }),
    );
    await open("properties");
    const field = screen.getByRole("textbox", { name: "Attention days" }) as HTMLInputElement;
    fireEvent.change(field, { target: { value: "9" } });
    fireEvent.blur(field);
    await settle();
    expect(appStore.getState().error?.message).toBe("The project file could not be written");
    expect(field.value).toBe("9");
  });

  const duration = {
    estimate: { enabled: true, system: "duration" as const, values: [], hoursPerDay: 8, daysPerWeek: 5 },
  };

  it.each([
    { hours: "7.5", days: "6", sent: [[7.5, 6]] },
    { hours: "a lot", days: "6", sent: [] },
    { hours: "8", days: " 5 ", sent: [] },
  ])("the duration pair typed as $hours and $days", async ({ hours, days, sent }) => {
    await start({ properties: propertiesConfig(duration) });
    await open("properties");
    const hoursField = screen.getByRole("textbox", { name: "Hours per day" }) as HTMLInputElement;
    const daysField = screen.getByRole("textbox", { name: "Days per week" }) as HTMLInputElement;
    fireEvent.change(daysField, { target: { value: days } });
    fireEvent.change(hoursField, { target: { value: hours } });
    fireEvent.keyDown(hoursField, { key: "Enter" });
    await settle();
    const calls = host.callsOf("set_project_estimate_conversion");
    expect(calls.map((call) => [call.args.hoursPerDay, call.args.daysPerWeek])).toEqual(sent);
    if (sent.length > 0) expect(toast()).toBe("One day is 7.5 hours, one week is 6 days");
    else expect([hoursField.value, daysField.value]).toEqual(["8", "5"]);
  });

  it("turns Estimate off with the count of tickets that keep one", async () => {
    await start({ properties: propertiesConfig({ estimate: { ...duration.estimate, system: "tshirt" } }) }, 3);
    await open("properties");
    fireEvent.click(screen.getByRole("checkbox", { name: "Estimate" }));
    await settle();
    expect(host.callsOf("set_project_property_enabled").map((call) => call.args)).toEqual([
      { projectId: "a", property: "estimate", enabled: false },
    ]);
    expect(toast()).toBe("Estimate turned off · 3 tickets keep their estimates");
    expect(screen.getByText("· 3 tickets keep their estimates")).toBeDefined();
  });

  it("adds, moves and removes t-shirt sizes", async () => {
    const tshirt = { ...duration.estimate, system: "tshirt" as const, values: ["s", "m", "xl"] };
    await start({ properties: propertiesConfig({ estimate: tshirt }) });
    await open("properties");
    const field = screen.getByRole("textbox", { name: "New size" }) as HTMLInputElement;
    const add = screen.getByRole("button", { name: "Add size" }) as HTMLButtonElement;
    fireEvent.change(field, { target: { value: "XL " } });
    expect(add.disabled).toBe(true);
    fireEvent.change(field, { target: { value: " XXL" } });
    fireEvent.click(add);
    await settle();
    expect(toast()).toBe("Added the xxl size");
    expect(field.value).toBe("");
    expect((screen.getByRole("button", { name: "Make s smaller" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Make m smaller" }));
    await settle();
    expect(toast()).toBe("m is now smaller than s");
    fireEvent.click(screen.getByRole("button", { name: "Remove size xl" }));
    await settle();
    expect(toast()).toBe("Removed the xl size");
    expect(host.callsOf("set_project_estimate_scale").map((call) => call.args.values)).toEqual([
      ["s", "m", "xl", "xxl"],
      ["m", "s", "xl", "xxl"],
      ["m", "s", "xxl"],
    ]);
    expect(document.activeElement).toBe(field);
  });
});

describe("labels", () => {
  it("derives the slug, refuses a taken one, adds with the next free colour and empties the row", async () => {
    await start({ labels: { ui: { name: "UI", color: "blue" } } });
    await open("labels");
    const name = screen.getByRole("textbox", { name: "New label name" }) as HTMLInputElement;
    const add = screen.getByRole("button", { name: "Add label" }) as HTMLButtonElement;
    fireEvent.change(name, { target: { value: " Ui " } });
    expect(add.disabled).toBe(true);
    expect(screen.getByText(/already exists for UI/)).toBeDefined();
    fireEvent.change(name, { target: { value: "Émigré UI" } });
    expect(screen.getByText("emigre-ui")).toBeDefined();
    expect(screen.getByRole("button", { name: "New label color: cyan" })).toBeDefined();
    fireEvent.click(add);
    await settle();
    expect(host.callsOf("add_project_label").map((call) => call.args)).toEqual([
      { projectId: "a", slug: "emigre-ui", name: "Émigré UI", color: "cyan" },
    ]);
    expect(toast()).toBe("Added the emigre-ui label");
    expect(name.value).toBe("");
    expect(screen.getByRole("button", { name: "New label color: purple" })).toBeDefined();
  });

  it("puts the focus on the new-label field after a removal", async () => {
    await start({ labels: { ui: { name: "UI", color: "blue" } } });
    await open("labels");
    fireEvent.click(screen.getByRole("button", { name: "Remove label ui" }));
    await settle();
    expect(toast()).toBe("Removed the ui label definition");
    expect(screen.getByText("No labels are defined in this project's tarnwick.yaml yet.")).toBeDefined();
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "New label name" }));
  });
});

describe("danger zone", () => {
  it("asks first: cancelling gives the focus back to the button, confirming forgets the project", async () => {
    await start();
    host.on("remove_project", () => null);
    await open("danger");
    const button = screen.getByRole("button", { name: "Remove from app" });
    button.focus();
    fireEvent.click(button);
    const dialog = screen.getByRole("dialog");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shellStore.getState().settingsSection).toBe("danger");
    expect(document.activeElement).toBe(button);
    fireEvent.click(button);
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Remove from app" }));
    await settle();
    expect(host.callsOf("remove_project")).toHaveLength(1);
    expect(appStore.getState().projects).toEqual([]);
    expect(shellStore.getState().settingsSection).toBeUndefined();
  });
});

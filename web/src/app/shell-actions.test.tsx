// @vitest-environment jsdom
// The shell's layers: the command-line sheet's rule and its dismissal, where
// the focus goes when settings, the palette and the ticket panel close.
import { cleanup, render } from "@testing-library/react";
import { firstTicketTarget, focusMemory } from "../components/focus";
import { connectHost } from "../host/bridge";
import { writeStore } from "../store/write-store";
import type { CommandLineState } from "../model/app-records";
import { appStore } from "../store/app-store";
import {
  closePalette,
  closeSettings,
  closeTicketPanel,
  openPalette,
  openSettings,
  selectTicket,
} from "../store/navigation";
import { preferences } from "../store/preferences";
import { shellStore } from "../store/shell-store";
import type { StrictFakeHost } from "../testing/fake-host";
import { project } from "../testing/fixtures";
import { connectPreferencesHost, LINKED } from "../testing/shell";
import { askCommandLineStatus, dismissCommandLineSheet } from "./shell-actions";

let host: StrictFakeHost;

async function start(stored: object = {}): Promise<void> {
  host = await connectPreferencesHost(stored);
}

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

describe("the command-line sheet", () => {
  it.each<{ state: CommandLineState; answered: boolean; opens: boolean; records: boolean }>([
    { state: "absent", answered: false, opens: true, records: false },
    { state: "stale", answered: false, opens: true, records: false },
    { state: "absent", answered: true, opens: false, records: false },
    { state: "occupied", answered: false, opens: false, records: false },
    { state: "unavailable", answered: false, opens: false, records: false },
    { state: "linked", answered: false, opens: false, records: true },
  ])("$state, answered before: $answered", async ({ state, answered, opens, records }) => {
    await start(answered ? { commandLinePrompted: true } : {});
    host.on("command_line_status", () => ({ ...LINKED, state }));
    await askCommandLineStatus();
    await host.idle();
    expect(shellStore.getState().commandLineSheetOpen).toBe(opens);
    expect(shellStore.getState().commandLineStatus?.state).toBe(state);
    expect(host.callsOf("write_preferences").map((call) => call.args.document)).toEqual(
      records ? [{ projectWorkspaces: {}, commandLinePrompted: true }] : [],
    );
  });

  it("ignores a failed status", async () => {
    await start();
    host.on("command_line_status", () => {
      throw new Error("no");
    });
    await askCommandLineStatus();
    expect(shellStore.getState()).toMatchObject({ commandLineSheetOpen: false, commandLineStatus: undefined });
  });

  it("says where the tool is found later, with settings only when a project is open", async () => {
    await start();
    const cases = [
      { outcome: "installed" as const, active: undefined, message: "tarnwick is on your PATH.", action: undefined },
      {
        outcome: "skipped" as const,
        active: undefined,
        message: "Skipped. Open a project, and Settings › Command line has it.",
        action: undefined,
      },
      {
        outcome: "skipped" as const,
        active: "a",
        message: "Skipped. Settings › Command line has it whenever you want it.",
        action: "Open settings",
      },
    ];
    for (const { outcome, active, message, action } of cases) {
      appStore.getState().setActiveProjectId(active);
      shellStore.getState().setCommandLineSheetOpen(true);
      dismissCommandLineSheet(outcome);
      const toast = writeStore.getState().toast!;
      expect(shellStore.getState().commandLineSheetOpen).toBe(false);
      expect(toast.message).toBe(message);
      expect(toast.action?.label).toBe(action);
      toast.action?.run();
    }
    expect(shellStore.getState().settingsSection).toBe("commandLine");
    expect(preferences.commandLinePrompted).toBe(true);
  });
});

describe("settings", () => {
  it("open only with an active project, and give the focus back to what opened them, else the gear", async () => {
    await start();
    const page = (link: boolean) => (
      <>
        {link && (
          <button key="link" type="button">
            Update
          </button>
        )}
        <button key="gear" type="button">
          Project settings
        </button>
      </>
    );
    const { getByRole, rerender } = render(page(true));
    const link = getByRole("button", { name: "Update" });
    const gear = getByRole("button", { name: "Project settings" }) as HTMLElement;
    focusMemory.settingsButton = gear;

    openSettings("updates", link);
    expect(shellStore.getState().settingsSection).toBeUndefined();

    appStore.getState().setProjects([project("a")]);
    appStore.getState().setActiveProjectId("a");
    openSettings("updates", link);
    expect(shellStore.getState().settingsSection).toBe("updates");
    closeSettings();
    expect(shellStore.getState().settingsSection).toBeUndefined();
    expect(document.activeElement).toBe(link);

    openSettings("updates", link);
    rerender(page(false));
    closeSettings();
    expect(document.activeElement).toBe(gear);
  });
});

describe("tickets and the palette", () => {
  it("reviews a ticket's mark when it opens, and asks the view to focus its card when it closes", async () => {
    await start();
    appStore.getState().setActiveProjectId("a");
    appStore.setState({ externalMarks: new Map([["TW-1", { actorType: "agent", actorLabel: "Claude", at: 1 }]]) });
    selectTicket("TW-1");
    expect(shellStore.getState().selectedKey).toBe("TW-1");
    expect(appStore.getState().externalMarks.size).toBe(0);
    closeTicketPanel();
    expect(shellStore.getState().selectedKey).toBeUndefined();
    expect(shellStore.getState().focusRequest).toEqual({ key: "TW-1", counter: 1 });
  });

  it("opens the palette on the focused ticket's key, only with an active project", async () => {
    await start();
    const { container } = render(
      <div data-ticket-key="TW-7">
        <button type="button">card</button>
      </div>,
    );
    container.querySelector("button")!.focus();
    openPalette();
    expect(shellStore.getState().paletteOpen).toBe(false);
    appStore.getState().setActiveProjectId("a");
    openPalette();
    expect(shellStore.getState()).toMatchObject({ paletteOpen: true, paletteFocusKey: "TW-7" });
    expect(focusMemory.palette).toBe(container.querySelector("button"));
  });

  it("gives the focus back on the next frame, unless a layer opened before it took the focus", async () => {
    await start();
    appStore.getState().setActiveProjectId("a");
    const { container } = render(
      <>
        <button type="button">card</button>
        <input aria-label="palette input" />
        <input aria-label="quick create title" />
      </>,
    );
    const [card, input, title] = [...container.querySelectorAll<HTMLElement>("button, input")];
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation((run) => frames.push(run));
    try {
      // What has the focus when the frame comes, once the palette's input went.
      const cases: Array<{ before: string; opened: () => void; focus: HTMLElement }> = [
        { before: "nothing opened", opened: () => undefined, focus: card! },
        { before: "the palette reopened", opened: () => (openPalette(), input!.focus()), focus: input! },
        { before: "quick create opened", opened: () => title!.focus(), focus: title! },
      ];
      for (const { before, opened, focus } of cases) {
        card!.focus();
        openPalette();
        input!.focus();
        closePalette();
        input!.blur();
        opened();
        for (const run of frames.splice(0)) run(0);
        expect(document.activeElement, before).toBe(focus);
        closePalette(false);
      }
    } finally {
      frame.mockRestore();
    }
  });

  it("finds the card in the tab order for the first focus, else the header's primary button", () => {
    const { container, rerender } = render(
      <>
        <header className="content-header">
          <button type="button" className="primary">
            New ticket
          </button>
        </header>
        <button type="button" data-ticket-key="TW-1" tabIndex={-1} />
        <button type="button" data-ticket-key="TW-2" tabIndex={0} />
      </>,
    );
    expect(firstTicketTarget(container)?.getAttribute("data-ticket-key")).toBe("TW-2");
    rerender(
      <header className="content-header">
        <button type="button" className="primary">
          New ticket
        </button>
      </header>,
    );
    expect(firstTicketTarget(container)?.textContent).toBe("New ticket");
  });
});

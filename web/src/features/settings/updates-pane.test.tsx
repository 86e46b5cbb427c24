// @vitest-environment jsdom
// The updates pane and the automatic check over the strict fake host.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { connectHost } from "../../host/bridge";
import type { UpdateStatus } from "../../model/app-records";
import { preferences } from "../../store/preferences";
import { refuse, StrictFakeHost } from "../../testing/fake-host";
import { resetPageStores, UP_TO_DATE } from "../../testing/shell";
import { startUpdates } from "./automatic-check";
import { UpdatesPane } from "./updates-pane";

const AVAILABLE: UpdateStatus = {
  state: "available",
  currentVersion: "0.4.0",
  available: { version: "0.5.0", date: "2026-05-01", notes: "## Fixed\n\n- The board **scrolls** again." },
  downloaded: false,
  checked: true,
};
const DOWNLOADED: UpdateStatus = { ...AVAILABLE, downloaded: true };

let host: StrictFakeHost;

async function connect(stored: object = {}): Promise<void> {
  resetPageStores();
  host = new StrictFakeHost().on("read_preferences", () => stored).on("write_preferences", () => null);
  connectHost(host);
  await preferences.load();
}

function Pane({ initial, writing = false }: { initial: UpdateStatus; writing?: boolean }) {
  const [status, setStatus] = useState(initial);
  return <UpdatesPane status={status} setStatus={setStatus} writesInFlight={writing} />;
}

const settle = () => act(() => host.idle());
/** Lets the host's answers and messages so far arrive, without waiting for a call still open. */
const flush = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 5)));
const announced = () => document.querySelector(".updates-live [role=status]")?.textContent;

afterEach(() => {
  cleanup();
  connectHost(undefined);
  vi.useRealTimers();
});

describe("the pane", () => {
  it("checks with force, records the time and shows the release with its notes a level lower", async () => {
    await connect();
    host.on("check_for_update", () => AVAILABLE);
    render(<Pane initial={UP_TO_DATE} />);
    expect(screen.getByText("Not checked yet")).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    expect(screen.getByRole("button", { name: "Checking…" })).toHaveProperty("disabled", true);
    await settle();
    expect(host.callsOf("check_for_update").map((call) => call.args.force)).toEqual([true]);
    expect(preferences.lastCheckedAt).toBeDefined();
    expect(screen.getByText("Last checked just now")).toBeDefined();
    expect(announced()).toBe("Tarnwick 0.5.0 is available. Open Settings, then Updates.");
    expect(screen.getByRole("heading", { name: "0.5.0 is available" })).toBeDefined();
    expect(screen.getByText("Released 2026-05-01")).toBeDefined();
    expect(screen.getByRole("heading", { name: "Fixed", level: 5 })).toBeDefined();
  });

  it("downloads with progress, then offers the restart", async () => {
    await connect();
    let finish: () => void = () => undefined;
    host.on("download_update", (call) => {
      const channel = call.channel("onProgress");
      channel.send({ event: "started", data: { version: "0.5.0", total: null } });
      channel.send({ event: "progress", data: { received: 524_288, total: 2_097_152 } });
      return new Promise((resolve) => {
        finish = () => {
          channel.end();
          resolve(DOWNLOADED);
        };
      });
    });
    render(<Pane initial={AVAILABLE} />);
    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    await flush();
    expect(screen.getByText("Downloading… 512 KB of 2.0 MB")).toBeDefined();
    expect(screen.getByRole("progressbar")).toHaveProperty("value", 0.25);
    act(() => finish());
    await settle();
    expect(screen.getByText("Downloaded and verified.")).toBeDefined();
    expect(screen.getByRole("button", { name: "Restart to update" })).toBeDefined();
    expect(announced()).toBe("Tarnwick 0.5.0 is downloaded. Restart to update.");
  });

  it("still asks for the restart while a save is in flight, and says it waits when refused", async () => {
    await connect();
    host.on("install_update", () =>
      refuse({ code: "io", message: "A write is in flight", recoverable: true, context: { reason: "writeInFlight" } }),
    );
    render(<Pane initial={DOWNLOADED} writing />);
    const restart = screen.getByRole("button", { name: "Restart to update" });
    expect(restart.getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByText("Waiting for a save to finish.")).toBeDefined();
    fireEvent.click(restart);
    await settle();
    expect(host.callsOf("install_update")).toHaveLength(1);
    expect(announced()).toBe("Restart is waiting for a save to finish.");
    expect(screen.getByText("Waiting for a save to finish.").className).toBe("refusal");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect(host.callsOf("install_update")).toHaveLength(2);
  });

  it("shows a failed check with its reason and the two ways on", async () => {
    await connect();
    host
      .on("check_for_update", () =>
        refuse({ code: "io", message: "offline", recoverable: true, context: { reason: "offline" } }),
      )
      .on("open_download_page", () => null);
    render(<Pane initial={UP_TO_DATE} />);
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    await settle();
    expect(screen.getByText("Couldn’t check for updates.")).toBeDefined();
    expect(preferences.lastCheckedAt).toBeUndefined();
    fireEvent.click(screen.getByRole("button", { name: "Open the download page" }));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect(host.callsOf("open_download_page")).toHaveLength(1);
    expect(host.callsOf("check_for_update").map((call) => call.args.force)).toEqual([true, true]);
  });

  it("keeps offering the restart of a verified download when a later check fails", async () => {
    await connect();
    host.on("check_for_update", () =>
      refuse({ code: "io", message: "offline", recoverable: true, context: { reason: "offline" } }),
    );
    render(<Pane initial={DOWNLOADED} />);
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    await settle();
    expect(screen.getByText("Couldn’t check for updates.")).toBeDefined();
    expect(screen.getByText("Downloaded and verified.")).toBeDefined();
    expect(screen.getByRole("button", { name: "Restart to update" })).toBeDefined();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect(host.callsOf("check_for_update").map((call) => call.args.force)).toEqual([true, true]);
  });

  it.each([
    { held: "a check's answer", checked: true, latest: true },
    { held: "no check's answer", checked: false, latest: false },
  ])("with nothing pending and $held, claims the latest version: $latest", async ({ checked, latest }) => {
    const anHourAgo = new Date(Date.now() - 3_600_000 - 60_000).toISOString();
    await connect({ updates: { lastCheckedAt: anHourAgo } });
    render(<Pane initial={{ ...UP_TO_DATE, checked }} />);
    expect(screen.queryByText("You’re on the latest version.") !== null).toBe(latest);
    expect(screen.getByText("Last checked 1 hour ago")).toBeDefined();
    expect(screen.getByRole("button", { name: "Check now" })).toBeDefined();
  });

  it("without an update endpoint names the development command and offers no check", async () => {
    await connect();
    render(<Pane initial={{ ...UP_TO_DATE, state: "unavailable" }} />);
    expect(screen.getByText(/This build can’t check for updates/).textContent).toBe(
      "This build can’t check for updates. That is what a npm run dev window looks like; " +
        "an app built from the .dmg can.",
    );
    expect(screen.queryByRole("button", { name: "Check now" })).toBeNull();
    expect(screen.queryByRole("checkbox")).toBeNull();
  });

  it("stores the automatic flag at once", async () => {
    await connect();
    render(<Pane initial={UP_TO_DATE} />);
    fireEvent.click(screen.getByRole("checkbox", { name: "Check for updates automatically" }));
    await settle();
    expect(preferences.automaticUpdates).toBe(false);
  });
});

describe("the automatic check", () => {
  const NOW = Date.parse("2026-05-10T12:00:00.000Z");
  const HOUR = 3_600_000;

  const anAnswerLost = { ...UP_TO_DATE, checked: false };
  it.each([
    { name: "23 h old", stored: { updates: { lastCheckedAt: new Date(NOW - 23 * HOUR).toISOString() } }, checks: 0 },
    {
      name: "23 h old, its answer not held by the update path",
      stored: { updates: { lastCheckedAt: new Date(NOW - 23 * HOUR).toISOString() } },
      status: anAnswerLost,
      checks: 1,
    },
    {
      name: "automatic off, no answer held",
      stored: { updates: { automatic: false } },
      status: anAnswerLost,
      checks: 0,
    },
    { name: "24 h old", stored: { updates: { lastCheckedAt: new Date(NOW - 24 * HOUR).toISOString() } }, checks: 1 },
    { name: "never checked", stored: {}, checks: 1 },
    { name: "unreadable time", stored: { updates: { lastCheckedAt: "soon" } }, checks: 1 },
    { name: "automatic off", stored: { updates: { automatic: false } }, checks: 0 },
  ])("$name: $checks check(s) when idle", async ({ stored, status, checks }) => {
    await connect(stored);
    vi.useFakeTimers({ now: NOW });
    host.on("update_status", () => status ?? UP_TO_DATE).on("check_for_update", () => AVAILABLE);
    const statuses: UpdateStatus[] = [];
    const shell = { getState: () => ({ setUpdateStatus: (status: UpdateStatus) => statuses.push(status) }) };
    let idle: (() => void) | undefined;
    const started = startUpdates(shell, () => true, {
      preferences,
      now: () => Date.now(),
      requestIdle: (run, options) => {
        expect(options.timeout).toBe(5_000);
        idle = run;
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    await started;
    expect(host.callsOf("check_for_update")).toHaveLength(0);
    idle?.();
    await vi.advanceTimersByTimeAsync(10);
    expect(host.callsOf("check_for_update").map((call) => call.args.force)).toEqual(checks ? [false] : []);
    expect(statuses.length).toBe(1 + checks);
  });

  it("does not check again when the person checked before the first idle moment", async () => {
    await connect();
    vi.useFakeTimers({ now: NOW });
    host.on("update_status", () => anAnswerLost).on("check_for_update", () => AVAILABLE);
    let held: UpdateStatus | undefined;
    const shell = {
      getState: () => ({
        updateStatus: held,
        setUpdateStatus: (status: UpdateStatus) => (held = status),
      }),
    };
    let idle: (() => void) | undefined;
    const started = startUpdates(shell, () => true, {
      preferences,
      now: () => Date.now(),
      requestIdle: (run) => (idle = run),
    });
    await vi.advanceTimersByTimeAsync(0);
    await started;
    // What Check now does: a forced check, its time recorded, its answer shown.
    held = AVAILABLE;
    const recorded = preferences.setLastCheckedAt();
    await vi.advanceTimersByTimeAsync(0);
    await recorded;
    idle?.();
    await vi.advanceTimersByTimeAsync(10);
    expect(host.callsOf("check_for_update")).toHaveLength(0);
    expect(held).toBe(AVAILABLE);
  });

  it("without idle callbacks waits 2 s, then checks once a day; a failure records nothing", async () => {
    await connect();
    vi.useFakeTimers({ now: NOW });
    let fail = true;
    host
      .on("update_status", () => UP_TO_DATE)
      .on("check_for_update", () => {
        if (fail) refuse({ code: "io", message: "offline", recoverable: true, context: { reason: "offline" } });
        return UP_TO_DATE;
      });
    const shell = { getState: () => ({ setUpdateStatus: () => undefined }) };
    let live = true;
    const started = startUpdates(shell, () => live, { preferences, now: () => Date.now() });
    await vi.advanceTimersByTimeAsync(1_999);
    await started;
    expect(host.callsOf("check_for_update")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.callsOf("check_for_update")).toHaveLength(1);
    expect(preferences.lastCheckedAt).toBeUndefined();
    fail = false;
    await vi.advanceTimersByTimeAsync(24 * HOUR);
    expect(host.callsOf("check_for_update")).toHaveLength(2);
    expect(preferences.lastCheckedAt).toBeDefined();
    live = false;
    await vi.advanceTimersByTimeAsync(48 * HOUR);
    expect(host.callsOf("check_for_update")).toHaveLength(2);
  });

  it.each([
    ["refused", () => refuse({ code: "internal", message: "no", recoverable: false })],
    ["unavailable", () => ({ ...UP_TO_DATE, state: "unavailable" })],
  ])("does nothing more when the status is %s", async (_, answer) => {
    await connect();
    vi.useFakeTimers({ now: NOW });
    host.on("update_status", answer).on("check_for_update", () => UP_TO_DATE);
    const shell = { getState: () => ({ setUpdateStatus: () => undefined }) };
    const started = startUpdates(shell, () => true, { preferences, now: () => Date.now() });
    await vi.advanceTimersByTimeAsync(48 * HOUR);
    await started;
    expect(host.callsOf("check_for_update")).toHaveLength(0);
  });
});

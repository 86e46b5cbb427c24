import { announcePageRestart, pageEndedNotice, type PageAddress } from "./page-restart";
import { createWriteStore } from "../store/write-store";

function pageAt(href: string) {
  const page = {
    location: { href },
    history: {
      state: { kept: true },
      replaceState: vi.fn((state: unknown, _unused: string, url?: string | URL | null) => {
        page.location.href = String(url);
        page.history.state = state as { kept: boolean };
      }),
    },
  };
  return page satisfies PageAddress;
}

describe("a page loaded again after the one before it ended", () => {
  it.each([
    ["crashed", "The window’s page stopped unexpectedly and was loaded again."],
    ["ended", "The window’s page stopped unexpectedly and was loaded again."],
    ["memory", "The window’s page ran out of memory and was loaded again."],
  ])("says what happened (%s) and that what was typed is not saved", (reason, first) => {
    expect(pageEndedNotice(`tarnwick-app://localhost/index.html?pageEnded=${reason}`)).toBe(
      `${first} What you typed or changed since it last answered was not saved: check your last edits.`,
    );
  });

  it("raises the notice as a toast that stays, once, and takes the word out of its address", () => {
    const writes = createWriteStore();
    const page = pageAt("http://localhost:1420/?debug=1&pageEnded=crashed#board");
    expect(announcePageRestart(page, writes)).toBe(true);
    expect(writes.getState().toast).toMatchObject({ tone: "danger", message: expect.stringContaining("not saved") });
    expect(page.location.href).toBe("http://localhost:1420/?debug=1#board");
    expect(page.history.state).toEqual({ kept: true });

    writes.getState().dismiss(writes.getState().toast!.id);
    expect(announcePageRestart(page, writes)).toBe(false);
    expect(writes.getState().toast).toBeUndefined();
  });

  it("says nothing on an ordinary start", () => {
    const writes = createWriteStore();
    const page = pageAt("tarnwick-app://localhost/index.html");
    expect(announcePageRestart(page, writes)).toBe(false);
    expect(page.history.replaceState).not.toHaveBeenCalled();
    expect(writes.getState().toast).toBeUndefined();
  });
});

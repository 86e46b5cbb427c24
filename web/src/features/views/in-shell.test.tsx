// @vitest-environment jsdom
// The views inside the application shell: the shell hands them its rows and
// callbacks, and ⌘Z takes back what a view wrote.
import { act, cleanup, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installUndoShortcut } from "../../store/undo-shortcut";
import { writeStore } from "../../store/write-store";
import type { IndexedRow, TicketEdit } from "../../model/records";
import { project } from "../../testing/fixtures";
import { PATIENCE } from "../../testing/patience";
import { indexedRow } from "../../testing/rows";
import { renderShell, shellHost } from "../../testing/shell";
import { TestDisk } from "../../testing/test-disk";

afterEach(cleanup);

it("writes a status picked with S, and Ctrl+Z writes the old one back over the new hash", async () => {
  const user = userEvent.setup();
  const rows = [indexedRow("TW-1"), indexedRow("TW-2", { status: "done" })];
  const disk = new TestDisk(rows);
  const host = shellHost({
    projects: [project("a")],
    stored: { activeProjectId: "a" },
    rows: { a: rows },
  }).on("edit_ticket", (call) => disk.answer(call));
  await renderShell(host);
  const stop = installUndoShortcut();
  try {
    const card = () => document.querySelector<HTMLElement>('[data-ticket-key="TW-1"]') as HTMLElement;
    expect(card().querySelector("strong")?.textContent).toBe("Ticket TW-1");
    act(() => card().focus());
    await user.keyboard("S");
    await user.click(
      within(screen.getByRole("menu", { name: "Status" })).getByRole("menuitemradio", { name: /In Review/ }),
    );
    await vi.waitFor(() => expect(writeStore.getState().toast?.message).toBe("TW-1 → In Review"), PATIENCE);
    expect(document.activeElement).toBe(card());
    const written = (disk.rows.get("TW-1") as IndexedRow).contentHash;

    await user.keyboard("{Control>}z{/Control}");
    await vi.waitFor(() => expect(writeStore.getState().toast?.message).toBe("TW-1 status restored"), PATIENCE);
    expect(disk.writes.map((write) => [write.expectedHash, write.edit])).toEqual([
      ["0".repeat(64), { status: "in_review" } satisfies TicketEdit],
      [written, { status: "todo" } satisfies TicketEdit],
    ]);
    expect(disk.rows.get("TW-1")).toMatchObject({ status: "todo" });
  } finally {
    stop();
  }
});

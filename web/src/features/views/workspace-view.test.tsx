// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useMemo, useState } from "react";
import { connectHost } from "../../host/bridge";
import { writeStore } from "../../store/write-store";
import type { OrderingId } from "../../model/orderings";
import type { IndexedRow, PropertiesConfig, Status, TicketRow } from "../../model/records";
import { filterTickets } from "../../model/ticket-filter";
import { appStore, useAppStore } from "../../store/app-store";
import { NO_MARKS } from "../../store/marks";
import { degradedRow, indexedRow, propertiesConfig } from "../../testing/rows";
import { shellStore } from "../../store/shell-store";
import { project } from "../../testing/fixtures";
import { resetPageStores } from "../../testing/shell";
import { TestDisk } from "../../testing/test-disk";
import { WorkspaceView, type WorkspaceViewProps } from "./workspace-view";
import { PATIENCE } from "../../testing/patience";

const P = "p-1";
const NOW = Date.UTC(2026, 2, 2, 12);

interface HarnessProps {
  view?: "board" | "list";
  ordering?: OrderingId;
  query?: string;
  spies?: Partial<WorkspaceViewProps>;
  focus?: { key: string; counter: number };
}

// The view as the shell gives it the store's rows, with a filter of its own.
function Harness({ view = "board", ordering = "priority", query = "", spies = {}, focus }: HarnessProps) {
  const tickets = useAppStore((state) => state.tickets);
  const filtered = useMemo(() => filterTickets(tickets, query), [tickets, query]);
  const [selectedKey, setSelectedKey] = useState<string | undefined>(undefined);
  return (
    <WorkspaceView
      projectId={P}
      rootPath="/home/ada/atlas"
      view={view}
      tickets={filtered}
      filterQuery={query}
      unfiltered={tickets}
      selectedKey={selectedKey}
      marks={NO_MARKS}
      ordering={ordering}
      focusRequest={focus}
      scaffold
      onSelect={setSelectedKey}
      onCreateInStatus={() => {}}
      onClosePanel={() => {}}
      onFocusFirstTicket={() => {}}
      onReviewConflict={() => {}}
      {...spies}
    />
  );
}

let disk: TestDisk;

/** The open project with these properties, and the page clock at NOW. */
function setFacts(properties: PropertiesConfig = propertiesConfig()) {
  appStore.setState({ projects: [project(P, { properties })] });
  shellStore.getState().setNow(NOW);
}

function open(rows: TicketRow[], { properties, ...props }: HarnessProps & { properties?: PropertiesConfig } = {}) {
  resetPageStores();
  setFacts(properties);
  disk = new TestDisk(rows);
  connectHost(disk.host());
  appStore.setState({
    activeProjectId: P,
    tickets: [...rows].sort((a, b) => a.key.localeCompare(b.key)),
    generation: 1,
  });
  return render(<Harness {...props} />);
}

afterEach(() => connectHost(undefined));

const card = (key: string) => document.querySelector<HTMLElement>(`[data-ticket-key="${key}"]`) as HTMLElement;
const column = (title: string) => screen.getByRole("region", { name: title });
const keysIn = (element: HTMLElement) =>
  [...element.querySelectorAll<HTMLElement>("[data-ticket-key]")].map((each) => each.dataset.ticketKey);
/** Waits until no write is in flight. */
const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await vi.waitFor(() => expect(writeStore.getState().inFlight).toBe(0), PATIENCE);
  });

function dataTransfer() {
  const data = new Map<string, string>();
  return {
    data,
    dropEffect: "none",
    effectAllowed: "all",
    setData: (type: string, value: string) => data.set(type, value),
    getData: (type: string) => data.get(type) ?? "",
    types: [] as string[],
    files: [],
  };
}

function dragEvent(type: string, target: Element, transfer: ReturnType<typeof dataTransfer>, clientY = 0) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperties(event, {
    dataTransfer: { value: transfer },
    clientY: { value: clientY },
    clientX: { value: 0 },
  });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

/** Drags a card onto a stack or the list at `y` px of its content and drops it there. */
function drag(key: string, onto: Element, y: number) {
  const transfer = dataTransfer();
  dragEvent("dragstart", card(key), transfer);
  expect(transfer.data.get("text/plain")).toBe(key);
  expect(transfer.effectAllowed).toBe("move");
  const over = dragEvent("dragover", onto, transfer, y);
  const accepted = over.defaultPrevented;
  const line = document.querySelector(".drop-line, .list-drop-line") as HTMLElement | null;
  const lineTop = line?.style.top;
  if (accepted) dragEvent("drop", onto, transfer, y);
  dragEvent("dragend", card(key) ?? onto, transfer);
  return { accepted, lineTop, dropEffect: transfer.dropEffect };
}

const stack = (title: string) => column(title).querySelector(".board-stack") as HTMLElement;

describe("the board", () => {
  it("has a column per status with its count, the unreadable files last, no archived ticket and no empty unreadable column", () => {
    open([
      indexedRow("TW-1"),
      indexedRow("TW-2", { status: "done" }),
      indexedRow("TW-3", { archivedAt: "2026-02-01T00:00:00.000Z" }),
      degradedRow("TW-4"),
      degradedRow("TW-5", { lastKnownStatus: "todo", readOnly: true }),
    ]);
    const titles = screen.getAllByRole("region").map((region) => region.getAttribute("aria-label"));
    expect(titles).toEqual(["Backlog", "Todo", "In Progress", "In Review", "Done", "Canceled", "Unreadable"]);
    expect(within(column("Todo")).getByText("· 2")).toBeTruthy();
    expect(keysIn(column("Todo"))).toEqual(["TW-1", "TW-5"]);
    expect(keysIn(column("Unreadable"))).toEqual(["TW-4"]);
    expect(card("TW-3")).toBeNull();
    expect(card("TW-5").querySelector("strong")?.textContent).toBe(".tarnwick/tickets/TW-5/ticket.md");
    expect(card("TW-5").textContent).toContain("newer format");
    expect(card("TW-4").textContent).toContain("needs repair");
    expect(column("Unreadable").querySelector(".column-add")).toBeNull();
    expect(within(column("Done")).getByRole("button", { name: "New ticket in Done" })).toBeTruthy();
    // One tab stop: the first card of the first column with cards.
    expect(
      [...document.querySelectorAll("[data-ticket-key]")].filter((each) => (each as HTMLElement).tabIndex === 0),
    ).toEqual([card("TW-1")]);
  });

  it("moves the focus with the keys, and Enter and Space select", async () => {
    const user = userEvent.setup();
    const onSelect = vi.fn();
    open(
      [
        indexedRow("TW-1", { priority: "urgent" }),
        indexedRow("TW-2", { priority: "p1" }),
        indexedRow("TW-3", { priority: "p2" }),
        indexedRow("TW-4", { status: "in_review" }),
      ],
      { spies: { onSelect } },
    );
    act(() => card("TW-1").focus());
    await user.keyboard("{ArrowDown}j");
    expect(document.activeElement).toBe(card("TW-3"));
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(card("TW-3"));
    // In Progress is empty: l goes on to the column with one card.
    await user.keyboard("l");
    expect(document.activeElement).toBe(card("TW-4"));
    expect(card("TW-4").tabIndex).toBe(0);
    await user.keyboard("H");
    expect(document.activeElement).toBe(card("TW-1"));
    await user.keyboard("{Enter}");
    expect(onSelect).toHaveBeenLastCalledWith("TW-1");
    act(() => card("TW-2").focus());
    await user.keyboard(" ");
    expect(onSelect).toHaveBeenLastCalledWith("TW-2");
  });

  it("changes a status with S: the file, the toast and the focus back on the card", async () => {
    const user = userEvent.setup();
    open([indexedRow("TW-1"), indexedRow("TW-2")]);
    act(() => card("TW-1").focus());
    await user.keyboard("s");
    const picker = screen.getByRole("menu", { name: "Status" });
    await user.click(within(picker).getByRole("menuitemradio", { name: /Done/ }));
    await settle();
    expect(disk.writes).toEqual([{ key: "TW-1", expectedHash: "0".repeat(64), edit: { status: "done" } }]);
    expect(writeStore.getState().toast?.message).toBe("TW-1 → Done");
    expect(keysIn(column("Done"))).toEqual(["TW-1"]);
    expect(document.activeElement).toBe(card("TW-1"));
  });

  it("leaves a degraded card alone on S and offers only its file on ContextMenu", async () => {
    const user = userEvent.setup();
    open([degradedRow("TW-9")]);
    act(() => card("TW-9").focus());
    await user.keyboard("s");
    expect(screen.queryByRole("menu")).toBeNull();
    await user.keyboard("{ContextMenu}");
    const menu = screen.getByRole("menu", { name: "TW-9 actions" });
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((item) => item.textContent),
    ).toEqual(["Open file", "Copy file path"]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(card("TW-9"));
  });

  it("sets a due day from the calendar that takes the menu's place, and archives from the menu", async () => {
    const user = userEvent.setup();
    const onClosePanel = vi.fn();
    const properties = propertiesConfig({ due: { enabled: true, attentionDays: 3 } });
    open([indexedRow("TW-1"), indexedRow("TW-2")], { properties, spies: { onClosePanel } });
    fireEvent.contextMenu(card("TW-1"), { clientX: 40, clientY: 50 });
    const menu = screen.getByRole("menu", { name: "TW-1 actions" });
    await user.click(within(menu).getByRole("menuitem", { name: /Due date/ }));
    await user.click(screen.getByRole("menuitemradio", { name: /Pick a date…/ }));
    expect(screen.queryByRole("menu")).toBeNull();
    const calendar = screen.getByRole("dialog", { name: "Due Date calendar" });
    await user.click(
      within(calendar)
        .getAllByRole("button")
        .find((cell) => cell.textContent === "20") ?? calendar,
    );
    await settle();
    expect(disk.writes.at(-1)?.edit).toEqual({ due: "2026-03-20" });
    expect(writeStore.getState().toast?.message).toBe("TW-1 Due → 2026-03-20");

    fireEvent.contextMenu(card("TW-2"), { clientX: 40, clientY: 50 });
    await user.click(screen.getByRole("menuitem", { name: "Archive ticket" }));
    await settle();
    expect(onClosePanel).toHaveBeenCalled();
    expect(disk.writes.at(-1)).toMatchObject({ key: "TW-2", edit: { archived: true } });
    expect(writeStore.getState().toast?.message).toBe("TW-2 archived");
    expect(card("TW-2")).toBeNull();
  });

  describe("dragging", () => {
    it("in priority order, within a column shows no line and sends nothing; across it writes only the status", async () => {
      open([indexedRow("TW-1", { priority: "p1" }), indexedRow("TW-2", { priority: "p2" })]);
      expect(drag("TW-1", stack("Todo"), 200)).toMatchObject({ accepted: false, lineTop: undefined });
      await settle();
      expect(disk.writes).toEqual([]);

      expect(drag("TW-2", stack("Done"), 0)).toMatchObject({ accepted: true, lineTop: undefined, dropEffect: "move" });
      await settle();
      expect(disk.writes.map((write) => write.edit)).toEqual([{ status: "done" }]);
      expect(writeStore.getState().toast?.message).toBe("TW-2 → Done");
    });

    it("in manual order, between unranked cards ranks those above first; the order read back is the order shown", async () => {
      open([indexedRow("TW-1"), indexedRow("TW-2"), indexedRow("TW-3"), indexedRow("TW-4", { status: "backlog" })], {
        ordering: "manual",
      });
      // Between TW-2 and TW-3: boundary 2, at 232 px (the midpoints are 58, 174, 290).
      const { accepted, lineTop } = drag("TW-4", stack("Todo"), 240);
      expect(accepted).toBe(true);
      expect(lineTop).toBe(`${232 - 4}px`);
      await vi.waitFor(() => expect(disk.writes).toHaveLength(3), PATIENCE);
      await settle();
      expect(disk.writes.map((write) => write.key)).toEqual(["TW-1", "TW-2", "TW-4"]);
      expect(disk.writes[2]?.edit).toMatchObject({ status: "todo" });
      expect(keysIn(column("Todo"))).toEqual(["TW-1", "TW-2", "TW-4", "TW-3"]);
      const stored = [...disk.rows.values()] as IndexedRow[];
      const ranked = stored
        .filter((row) => row.rank !== undefined)
        .sort((a, b) => ((a.rank as string) < (b.rank as string) ? -1 : 1));
      expect(ranked.map((row) => row.key)).toEqual(["TW-1", "TW-2", "TW-4"]);
    });

    it("takes back the first write of a move whose second is refused, and offers no Undo", async () => {
      const rows = [indexedRow("TW-1"), indexedRow("TW-2"), indexedRow("TW-4", { status: "backlog" })];
      open(rows, { ordering: "manual" });
      disk.refusals.set(1, { code: "io", message: "The disk is full", recoverable: true });
      // Below TW-2: both unranked cards above get a rank first.
      drag("TW-4", stack("Todo"), 300);
      // The take-back starts only once the refusal is in: wait for it, not
      // for a moment with nothing in flight.
      await vi.waitFor(() => expect(disk.writes).toHaveLength(3), PATIENCE);
      await settle();
      expect(disk.writes.map((write) => [write.key, write.edit])).toEqual([
        ["TW-1", { rank: expect.any(String) }],
        ["TW-2", { rank: expect.any(String) }],
        ["TW-1", { rank: null }],
      ]);
      const toast = writeStore.getState().toast;
      expect(toast?.message).toContain("TW-4 could not be moved. The disk is full");
      expect(toast?.undo).toBeUndefined();
      expect(keysIn(column("Backlog"))).toEqual(["TW-4"]);
      expect(disk.rows.get("TW-1")).toMatchObject({ status: "todo" });
      expect((disk.rows.get("TW-1") as IndexedRow).rank).toBeUndefined();
    });

    it("under a filter lands right after the card above in the whole column", async () => {
      open(
        [
          indexedRow("TW-1", { title: "alpha", rank: "a2" }),
          indexedRow("TW-2", { title: "hidden", rank: "a1" }),
          indexedRow("TW-3", { title: "alpha too", rank: "a4" }),
          indexedRow("TW-4", { title: "alpha moved", status: "backlog", rank: "a0" }),
          indexedRow("TW-5", { title: "hidden", rank: "a3" }),
        ],
        { ordering: "manual", query: "alpha" },
      );
      expect(keysIn(column("Todo"))).toEqual(["TW-1", "TW-3"]);
      // Below TW-1 among the shown cards: after TW-1 in the whole column (TW-2, TW-1, TW-5, TW-3).
      drag("TW-4", stack("Todo"), 100);
      await settle();
      const moved = disk.rows.get("TW-4") as IndexedRow;
      expect(moved.status).toBe("todo");
      expect((moved.rank as string) > "a2" && (moved.rank as string) < "a3").toBe(true);
    });
  });

  it("draws a bounded window of a long column, placed at the computed offsets, and its end when scrolled there", () => {
    const rows = Array.from({ length: 2000 }, (_, n) => indexedRow(`TW-${n + 1}`));
    open(rows);
    const todo = stack("Todo");
    const drawn = [...todo.querySelectorAll<HTMLElement>("[data-ticket-key]")];
    expect(drawn.length).toBeLessThanOrEqual(Math.ceil(720 / 116) + 1 + 4);
    act(() => {
      todo.scrollTop = 1999 * 116;
      todo.dispatchEvent(new Event("scroll"));
    });
    const shown = [...todo.querySelectorAll<HTMLElement>("[data-ticket-key]")];
    // The tab stop (the first card) stays; the rest are the column's end, each at its slot.
    expect(shown[0]?.dataset.ticketKey).toBe("TW-1");
    const last = shown.at(-1) as HTMLElement;
    const keys = rows.map((row) => row.key).sort((a, b) => a.localeCompare(b));
    expect(last.dataset.ticketKey).toBe(keys.at(-1));
    shown.slice(1).forEach((element) => {
      const index = keys.indexOf(element.dataset.ticketKey as string);
      expect(element.style.top).toBe(`${index * 116}px`);
    });
    expect((todo.firstElementChild as HTMLElement).style.height).toBe(`${2000 * 116}px`);
  });

  it("brings a focus request's card into the window, focused and scrolled to", () => {
    const rows = Array.from({ length: 300 }, (_, n) => indexedRow(`TW-${String(n + 1).padStart(3, "0")}`));
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const { rerender } = open(rows);
    expect(card("TW-250")).toBeNull();
    rerender(<Harness focus={{ key: "TW-250", counter: 1 }} />);
    expect(document.activeElement).toBe(card("TW-250"));
    expect(scrolled).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
  });
});

describe("the list", () => {
  it("puts unreadable files first and archived tickets last, counted while closed and sorted when opened", async () => {
    const user = userEvent.setup();
    open(
      [
        indexedRow("TW-1"),
        indexedRow("TW-2", { archivedAt: "2026-02-01T00:00:00.000Z", priority: "p3" }),
        indexedRow("TW-3", { archivedAt: "2026-02-02T00:00:00.000Z", priority: "urgent" }),
        degradedRow("TW-4"),
      ],
      { view: "list" },
    );
    const groups = [...document.querySelectorAll(".list-group")].map((group) => group.getAttribute("aria-label"));
    expect(groups).toEqual(["Unreadable", "Todo", "Archived"]);
    const toggle = screen.getByRole("button", { name: /Archived/ });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(toggle.textContent).toBe("▤Archived2Show");
    expect(card("TW-2")).toBeNull();
    await user.click(toggle);
    expect(toggle.textContent).toContain("Hide");
    expect(keysIn(screen.getByRole("region", { name: "Archived" }))).toEqual(["TW-3", "TW-2"]);
    expect(card("TW-3").draggable).toBe(false);
    expect(screen.getByRole("img", { name: "Unreadable file" })).toBeTruthy();
    expect(card("TW-4").textContent).toContain("View raw file");
  });

  it("crosses into the neighbouring groups with the arrow keys", async () => {
    const user = userEvent.setup();
    open([indexedRow("TW-1"), indexedRow("TW-2", { status: "done" }), degradedRow("TW-3")], { view: "list" });
    act(() => card("TW-3").focus());
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(card("TW-1"));
    await user.keyboard("j");
    expect(document.activeElement).toBe(card("TW-2"));
    await user.keyboard("{ArrowUp}{ArrowUp}");
    expect(document.activeElement).toBe(card("TW-3"));
  });

  it("shows every status group during a drag, and a drop on an empty one moves the ticket there", async () => {
    open([indexedRow("TW-1"), indexedRow("TW-2")], { view: "list" });
    const list = document.querySelector(".issue-list") as HTMLElement;
    expect(document.querySelectorAll(".list-group")).toHaveLength(1);
    const transfer = dataTransfer();
    dragEvent("dragstart", card("TW-1"), transfer);
    const shown = [...document.querySelectorAll(".list-group")].map((group) => group.getAttribute("aria-label"));
    expect(shown).toEqual(["Backlog", "Todo", "In Progress", "In Review", "Done", "Canceled"]);
    // Backlog's empty header 0-44, Todo's header 44-77, TW-1 77-113, TW-2 113-162, In Progress 162-206.
    dragEvent("dragover", list, transfer, 170);
    dragEvent("drop", list, transfer, 170);
    dragEvent("dragend", card("TW-1"), transfer);
    await settle();
    expect(disk.writes.map((write) => [write.key, write.edit])).toEqual([
      ["TW-1", { status: "in_progress" as Status }],
    ]);
    expect(document.querySelectorAll(".list-group")).toHaveLength(2);
  });

  it("draws at most a window of a long list, rows and headers where the offsets put them", () => {
    open(
      Array.from({ length: 10_000 }, (_, n) =>
        n < 50
          ? degradedRow(`TW-${n + 1}`)
          : indexedRow(`TW-${n + 1}`, { status: (["backlog", "todo", "done"] as const)[n % 3] }),
      ),
      { view: "list" },
    );
    expect(document.querySelectorAll("[data-ticket-key]").length).toBeLessThanOrEqual(60);
    const list = document.querySelector(".issue-list") as HTMLElement;
    const sizer = list.querySelector(".issue-list-sizer") as HTMLElement;
    // Unreadable (50), Backlog, Todo and Done: each a header, its rows and the spacing after.
    const groupHeight = (rows: number) => 33 + rows * 36 + 13;
    const counts = [50, 3317, 3316, 3317];
    expect(sizer.style.height).toBe(`${counts.reduce((sum, rows) => sum + groupHeight(rows), 0)}px`);
    act(() => {
      list.scrollTop = 1_000_000;
      list.dispatchEvent(new Event("scroll"));
    });
    const done = screen.getByRole("region", { name: "Done" });
    expect(done.style.top).toBe(`${groupHeight(50) + groupHeight(3317) + groupHeight(3316)}px`);
    const rows = [...done.querySelectorAll<HTMLElement>("[data-ticket-key]")];
    expect(rows.at(-1)?.style.top).toBe(`${(3317 - 1) * 36}px`);
    expect(rows.slice(-3).map((row) => row.style.top)).toEqual([3314, 3315, 3316].map((index) => `${index * 36}px`));
  });
});

describe("a live outside change", () => {
  it("marks the card and makes its slot taller, and a tick reaches only its text", () => {
    const at = NOW - 60_000;
    resetPageStores();
    setFacts();
    disk = new TestDisk([]);
    connectHost(disk.host());
    const rows = [indexedRow("TW-1", { priority: "urgent" }), indexedRow("TW-2")];
    appStore.setState({ activeProjectId: P, tickets: rows, generation: 1 });
    const marks = new Map([["TW-1", { actorType: "agent" as const, actorLabel: "codex", at }]]);
    render(<Harness spies={{ marks }} />);
    expect(card("TW-1").className).toContain("acknowledged acknowledged-agent");
    expect(card("TW-1").querySelector(".actor")?.textContent).toContain("updated by codex");
    expect(card("TW-1").querySelector(".pulse-dot")).toBeTruthy();
    expect(card("TW-2").style.top).toBe("144px");
    expect(card("TW-2").className).not.toContain("acknowledged");
  });

  // A card takes the mark's classes and its text whatever its file; a list
  // row takes the classes only when its file was read. Both show the pulse
  // dot while the mark is live.
  it.each([
    ["board", "indexed", true],
    ["board", "degraded", true],
    ["list", "indexed", true],
    ["list", "degraded", false],
  ] as const)("on the %s, a %s row shows the pulse dot, and the mark's classes: %s", (view, state, classed) => {
    resetPageStores();
    setFacts();
    disk = new TestDisk([]);
    connectHost(disk.host());
    const row = state === "indexed" ? indexedRow("TW-1") : degradedRow("TW-1");
    appStore.setState({ activeProjectId: P, tickets: [row, indexedRow("TW-2")], generation: 1 });
    const marks = new Map([["TW-1", { actorType: "agent" as const, actorLabel: "codex", at: NOW - 60_000 }]]);
    render(<Harness view={view} spies={{ marks }} />);
    expect(card("TW-1").querySelector(".pulse-dot")).toBeTruthy();
    expect(card("TW-1").classList.contains("acknowledged-agent")).toBe(classed);
    if (view === "board") expect(card("TW-1").querySelector(".actor")?.textContent).toContain("updated by codex");
    expect(card("TW-2").querySelector(".pulse-dot")).toBeNull();
  });
});

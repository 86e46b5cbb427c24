// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode, useState } from "react";
import { MenuPopover, type MenuItem } from "./menu-popover";

const run = {
  rename: vi.fn(),
  remove: vi.fn(),
  light: vi.fn(),
  todo: vi.fn(),
  done: vi.fn(),
};

const items: MenuItem[] = [
  { kind: "group", id: "caption", label: "Ticket" },
  { kind: "action", id: "rename", label: "Rename", hint: "R", run: run.rename },
  {
    kind: "submenu",
    id: "move",
    label: "Move to",
    hint: "Todo",
    items: [
      { kind: "choice", id: "todo", label: "Todo", checked: true, run: run.todo },
      { kind: "choice", id: "done", label: "Done", checked: false, run: run.done },
    ],
  },
  { kind: "choice", id: "light", label: "Light", checked: false, run: run.light },
  { kind: "rule", id: "rule" },
  { kind: "action", id: "remove", label: "Remove", danger: true, run: run.remove },
];

/** An opener button and, while open, its menu anchored under it. */
function Harness({ initiallyOpen = true }: { initiallyOpen?: boolean }) {
  const [anchor, setAnchor] = useState<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <>
      <button ref={setAnchor} onClick={() => setOpen(true)}>
        Actions
      </button>
      <button>Elsewhere</button>
      {open && anchor !== null && (
        <MenuPopover
          label="TW-1 actions"
          items={items}
          placement={{ kind: "anchor", anchor }}
          onClose={() => setOpen(false)}
        />
      )}
    </>
  );
}

const menu = (name = "TW-1 actions") => screen.getByRole("menu", { name });
const row = (label: string) =>
  screen.getByText(label, { selector: ".menu-label" }).closest("button") as HTMLButtonElement;

beforeEach(() => vi.clearAllMocks());

describe("MenuPopover", () => {
  it("starts on the first row with one tab stop, and the arrows wrap over rows only", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    expect(menu().className).toBe("menu-popover menu-hinted");
    expect(document.activeElement).toBe(row("Rename"));
    expect(menu().querySelectorAll('[tabindex="0"]')).toHaveLength(1);

    await user.keyboard("{ArrowUp}");
    expect(document.activeElement).toBe(row("Remove"));
    expect(row("Remove").className).toBe("menu-row danger");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(document.activeElement).toBe(row("Move to"));
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(row("Light"));
    expect(menu().querySelectorAll('[tabindex="0"]')).toEqual(menu().querySelectorAll(":focus"));

    await user.keyboard("{Control>}{ArrowDown}{/Control}{Alt>}{ArrowDown}{/Alt}");
    expect(document.activeElement).toBe(row("Light"));
  });

  it("runs an action, closes, and gives the focus back to the anchor", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.keyboard("{Enter}");
    expect(run.rename).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Actions" }));
  });

  it("runs a choice without closing and marks a checked one", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(row("Light"));
    expect(run.light).toHaveBeenCalledTimes(1);
    expect(menu()).toBeTruthy();
    expect(row("Light").getAttribute("role")).toBe("menuitemradio");
    expect(row("Light").getAttribute("aria-checked")).toBe("false");
  });

  it("opens a submenu with ArrowRight and closes it with ArrowLeft or Escape, back on its row", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.keyboard("{ArrowDown}{ArrowRight}");
    const sub = menu("Move to");
    expect(sub.className).toContain("menu-sub");
    expect(row("Move to").getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(row("Todo"));
    expect(row("Todo").querySelector(".menu-check")?.textContent).toBe("✓");
    expect(row("Done").querySelector(".menu-check")).toBeNull();

    await user.keyboard("{ArrowDown}{ArrowDown}");
    expect(document.activeElement).toBe(row("Todo"));
    await user.keyboard("{ArrowLeft}");
    expect(screen.queryByRole("menu", { name: "Move to" })).toBeNull();
    expect(document.activeElement).toBe(row("Move to"));

    await user.keyboard("{ArrowRight}{Escape}");
    expect(screen.queryByRole("menu", { name: "Move to" })).toBeNull();
    expect(menu()).toBeTruthy();
    expect(document.activeElement).toBe(row("Move to"));

    // ArrowLeft does nothing at the top level; ArrowRight only on a submenu row.
    await user.keyboard("{ArrowLeft}{ArrowUp}{ArrowRight}");
    expect(document.activeElement).toBe(row("Rename"));
    expect(screen.getAllByRole("menu")).toHaveLength(1);
  });

  it("closes the whole tree when an action in a submenu runs", async () => {
    const user = userEvent.setup();
    const nested: MenuItem[] = [
      {
        kind: "submenu",
        id: "more",
        label: "More",
        items: [{ kind: "action", id: "go", label: "Go", run: run.rename }],
      },
    ];
    const onClose = vi.fn();
    render(
      <MenuPopover
        label="Menu"
        items={nested}
        placement={{ kind: "point", point: { x: 5, y: 5 } }}
        onClose={onClose}
      />,
    );
    await user.keyboard("{Enter}");
    await user.keyboard("{Enter}");
    expect(run.rename).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on a press outside the menus and the anchor only", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.keyboard("{ArrowDown}{ArrowRight}");
    fireEvent.mouseDown(row("Done"));
    fireEvent.mouseDown(menu());
    fireEvent.mouseDown(screen.getByRole("button", { name: "Actions" }));
    expect(screen.getAllByRole("menu")).toHaveLength(2);
    fireEvent.mouseDown(screen.getByRole("button", { name: "Elsewhere" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("opened at a point, gives the focus back to what had it", async () => {
    const user = userEvent.setup();
    function AtPoint() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>Card</button>
          {open && (
            <MenuPopover
              label="Card menu"
              items={items}
              placement={{ kind: "point", point: { x: 40, y: 40 } }}
              onClose={() => setOpen(false)}
            />
          )}
        </>
      );
    }
    render(<AtPoint />);
    await user.click(screen.getByRole("button", { name: "Card" }));
    expect(document.activeElement).toBe(row("Rename"));
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Card" }));
  });

  it("keeps the keys it handles from the page beneath", async () => {
    const user = userEvent.setup();
    const onPageKey = vi.fn();
    render(
      <div onKeyDown={(event) => onPageKey(event.key)}>
        <Harness />
      </div>,
    );
    await user.keyboard("{ArrowDown}{ArrowRight}{ArrowLeft}{Escape}");
    expect(onPageKey).not.toHaveBeenCalled();
  });

  it("keeps its focus rules when its effects run twice", async () => {
    const user = userEvent.setup();
    render(
      <StrictMode>
        <Harness />
      </StrictMode>,
    );
    expect(document.activeElement).toBe(row("Rename"));
    await user.keyboard("{ArrowDown}{ArrowRight}");
    expect(document.activeElement).toBe(row("Todo"));
    await user.keyboard("{ArrowLeft}{Escape}");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Actions" }));
  });
});

// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode, useState } from "react";
import { Calendar } from "./calendar";
import { DateField } from "./date-field";
import { ClearLastTypedFieldProvider } from "./last-typed-field";
import { isoDay } from "../model/local-days";

// Tuesday 10 March 2026, noon.
const NOW = new Date(2026, 2, 10, 12).getTime();

interface FieldHarnessProps {
  value?: string | null;
  onCommit?: (value: string | null) => void;
  clearLastTyped?: () => void;
  onViewKey?: (key: string) => void;
}

function FieldHarness({ value = null, onCommit = () => {}, clearLastTyped = () => {}, onViewKey }: FieldHarnessProps) {
  return (
    <ClearLastTypedFieldProvider value={clearLastTyped}>
      <div onKeyDown={(event) => onViewKey?.(`${event.ctrlKey ? "Ctrl+" : ""}${event.key}`)}>
        <DateField label="Due Date" value={value} now={NOW} onCommit={onCommit} />
        <button>Next field</button>
      </div>
    </ClearLastTypedFieldProvider>
  );
}

const input = () => screen.getByRole("textbox", { name: "Due Date" }) as HTMLInputElement;
const echo = () => document.querySelector(".date-echo")?.textContent ?? null;
const note = () => document.querySelector(".date-note")?.textContent ?? null;
const focused = () => document.activeElement;

async function typeInto(text: string, props: FieldHarnessProps = {}) {
  const user = userEvent.setup();
  const result = render(<FieldHarness {...props} />);
  await user.clear(input());
  if (text !== "") await user.type(input(), text);
  return { user, ...result };
}

describe("DateField", () => {
  it.each([
    ["2026-09-28", "28 Sep"],
    ["2026-01-02", "2 Jan 2026"],
    ["2027-09-28", "28 Sep 2027"],
    ["next sprint", "next sprint"],
    [null, ""],
  ])("shows the stored %s as %j", (value, shown) => {
    render(<FieldHarness value={value} />);
    expect(input().value).toBe(shown);
    expect(input().placeholder).toBe("28 Sep");
  });

  it("echoes a day it reads and commits it on Enter, clearing the record of typing first", async () => {
    const order: string[] = [];
    const { user } = await typeInto("28 sep", {
      onCommit: (value) => order.push(`commit ${value}`),
      clearLastTyped: () => order.push("clear"),
    });
    expect(echo()).toBe("→ Mon 28 Sep 2026");
    expect(document.querySelector(".date-echo strong")?.textContent).toBe("Mon 28 Sep 2026");
    await user.keyboard("{Enter}");
    expect(order).toEqual(["clear", "commit 2026-09-28"]);
  });

  it("shows the refusal of a text it cannot read and commits nothing until the text changes", async () => {
    const onCommit = vi.fn();
    const { user } = await typeInto("31 feb", { onCommit });
    expect(echo()).toBeNull();
    await user.keyboard("{Enter}");
    expect(note()).toBe("That day does not exist in that month.");
    expect(input().classList.contains("unresolved")).toBe(true);
    expect(input().value).toBe("31 feb");
    await user.tab();
    expect(onCommit).not.toHaveBeenCalled();
    await user.type(input(), "{Backspace}{Backspace}{Backspace}mar");
    expect(note()).toBeNull();
    expect(input().classList.contains("unresolved")).toBe(false);
    expect(echo()).toBe("→ Tue 31 Mar 2026");
  });

  it("commits nothing when left untouched, and the typed day when left after typing", async () => {
    const user = userEvent.setup();
    const onCommit = vi.fn();
    render(<FieldHarness value="2026-09-28" onCommit={onCommit} />);
    await user.click(input());
    await user.tab();
    await user.click(input());
    await user.type(input(), "  ");
    await user.tab();
    expect(onCommit).not.toHaveBeenCalled();

    await user.clear(input());
    await user.type(input(), "tomorrow");
    await user.click(screen.getByRole("button", { name: "Next field" }));
    expect(onCommit).toHaveBeenCalledExactlyOnceWith("2026-03-11");
  });

  it("removes the value when the text is cleared", async () => {
    const onCommit = vi.fn();
    const { user } = await typeInto("", { value: "2026-09-28", onCommit });
    await user.keyboard("{Enter}");
    expect(onCommit).toHaveBeenCalledExactlyOnceWith(null);
  });

  it("commits nothing for the stored day typed again, and shows it as stored", async () => {
    const onCommit = vi.fn();
    const clearLastTyped = vi.fn();
    const { user } = await typeInto("2026-09-28", { value: "2026-09-28", onCommit, clearLastTyped });
    await user.keyboard("{Enter}");
    expect(onCommit).not.toHaveBeenCalled();
    expect(clearLastTyped).not.toHaveBeenCalled();
    expect(input().value).toBe("28 Sep");
  });

  it("sends one write for Enter followed by leaving the field", async () => {
    const onCommit = vi.fn();
    const { user } = await typeInto("28 sep", { onCommit });
    await user.keyboard("{Enter}");
    await user.tab();
    expect(onCommit).toHaveBeenCalledTimes(1);
  });

  it("takes Ctrl+Enter only while something changed; otherwise it reaches the view", async () => {
    const onCommit = vi.fn();
    const onViewKey = vi.fn();
    const user = userEvent.setup();
    render(<FieldHarness value="2026-09-28" onCommit={onCommit} onViewKey={onViewKey} />);
    await user.click(input());
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(onViewKey).toHaveBeenCalledWith("Ctrl+Enter");
    onViewKey.mockClear();

    await user.clear(input());
    await user.type(input(), "1 oct");
    onViewKey.mockClear();
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(onCommit).toHaveBeenCalledExactlyOnceWith("2026-10-01");
    expect(onViewKey).not.toHaveBeenCalledWith("Ctrl+Enter");
  });

  it("drops the draft and the note when the stored value changes from outside", async () => {
    const user = userEvent.setup();
    function Outside() {
      const [value, setValue] = useState<string | null>("2026-09-28");
      return (
        <>
          <FieldHarness value={value} />
          <button onMouseDown={(event) => event.preventDefault()} onClick={() => setValue("2026-12-24")}>
            Elsewhere
          </button>
        </>
      );
    }
    render(<Outside />);
    await user.clear(input());
    await user.type(input(), "someday{Enter}");
    expect(note()).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(input().value).toBe("24 Dec");
    expect(note()).toBeNull();
  });

  describe("with its calendar", () => {
    it("opens on ArrowDown on the stored day; a picked day commits and closes", async () => {
      const onCommit = vi.fn();
      const user = userEvent.setup();
      render(<FieldHarness value="2026-09-28" onCommit={onCommit} />);
      const trigger = screen.getByRole("button", { name: "Due Date calendar" });
      expect(trigger.tabIndex).toBe(-1);
      await user.click(input());
      await user.keyboard("{ArrowDown}");
      expect(screen.getByRole("dialog", { name: "Due Date calendar" })).toBeTruthy();
      expect(focused()).toBe(screen.getByRole("button", { name: "Mon 28 Sep 2026" }));
      await user.keyboard("{ArrowRight}{Enter}");
      expect(onCommit).toHaveBeenCalledExactlyOnceWith("2026-09-29");
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(focused()).toBe(input());
    });

    it("keeps a typed draft while the calendar opens and closes again", async () => {
      const onCommit = vi.fn();
      const { user } = await typeInto("28 sep", { onCommit });
      await user.keyboard("{ArrowDown}");
      expect(focused()).toBe(screen.getByRole("button", { name: "Tue 10 Mar 2026" }));
      await user.keyboard("{Escape}");
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(focused()).toBe(input());
      expect(input().value).toBe("28 sep");
      expect(onCommit).not.toHaveBeenCalled();
    });

    it("keeps its rules when its effects run twice", async () => {
      const onCommit = vi.fn();
      const user = userEvent.setup();
      render(
        <StrictMode>
          <FieldHarness value="2026-09-28" onCommit={onCommit} />
        </StrictMode>,
      );
      await user.click(input());
      await user.keyboard("{ArrowDown}");
      expect(focused()).toBe(screen.getByRole("button", { name: "Mon 28 Sep 2026" }));
      await user.keyboard("{Escape}");
      expect(focused()).toBe(input());
      await user.keyboard("{ArrowDown}{ArrowLeft}{Enter}");
      expect(onCommit).toHaveBeenCalledExactlyOnceWith("2026-09-27");
    });

    it("clears the value from the calendar, opened with its trigger", async () => {
      const onCommit = vi.fn();
      const user = userEvent.setup();
      render(<FieldHarness value="2026-09-28" onCommit={onCommit} />);
      await user.click(screen.getByRole("button", { name: "Due Date calendar" }));
      await user.click(screen.getByRole("button", { name: "Clear" }));
      expect(onCommit).toHaveBeenCalledExactlyOnceWith(null);
    });
  });
});

describe("Calendar", () => {
  function Harness({
    value = "2026-01-31",
    onPick = () => {},
    onClose = () => {},
  }: Partial<Parameters<typeof Calendar>[0]>) {
    return <Calendar label="Start Date" value={value} now={NOW} onPick={onPick} onClear={() => {}} onClose={onClose} />;
  }
  const title = () => document.querySelector(".date-picker-title")?.textContent;
  const cell = (name: string) => screen.getByRole("button", { name });

  it("shows 42 days from the Monday before the first, marking today, the stored day and other months", () => {
    render(<Harness value="2026-03-20" />);
    expect(title()).toBe("March 2026");
    expect([...document.querySelectorAll(".date-picker-weekdays span")].map((head) => head.textContent)).toEqual([
      "Mo",
      "Tu",
      "We",
      "Th",
      "Fr",
      "Sa",
      "Su",
    ]);
    const cells = [...document.querySelectorAll<HTMLButtonElement>(".date-cell")];
    expect(cells).toHaveLength(42);
    expect(cells[0]?.getAttribute("aria-label")).toBe("Mon 23 Feb 2026");
    expect(cells[0]?.className).toBe("date-cell adjacent");
    expect(cell("Tue 10 Mar 2026").className).toBe("date-cell now");
    expect(cell("Fri 20 Mar 2026").className).toBe("date-cell picked");
    expect(cells.filter((each) => each.tabIndex === 0)).toEqual([cell("Fri 20 Mar 2026")]);
    expect(focused()).toBe(cell("Fri 20 Mar 2026"));
  });

  it("starts on today without a stored day", () => {
    render(<Harness value={null} />);
    expect(focused()).toBe(cell("Tue 10 Mar 2026"));
  });

  it("moves the cursor and the focus with the keys, across months", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.keyboard("{PageDown}");
    expect(focused()).toBe(cell("Sat 28 Feb 2026"));
    expect(title()).toBe("February 2026");
    await user.keyboard("{Home}");
    expect(focused()).toBe(cell("Mon 23 Feb 2026"));
    await user.keyboard("{ArrowLeft}{ArrowUp}");
    expect(focused()).toBe(cell("Sun 15 Feb 2026"));
    await user.keyboard("{End}{ArrowDown}");
    expect(focused()).toBe(cell("Sun 22 Feb 2026"));
    await user.keyboard("{Shift>}{PageUp}{/Shift}");
    expect(title()).toBe("February 2025");
    await user.keyboard("{Control>}{ArrowRight}{/Control}");
    expect(focused()).toBe(cell("Sat 22 Feb 2025"));
  });

  it("steps by month with its buttons", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole("button", { name: "Next month" }));
    expect(focused()).toBe(cell("Sat 28 Feb 2026"));
    await user.click(screen.getByRole("button", { name: "Previous month" }));
    await user.click(screen.getByRole("button", { name: "Previous month" }));
    expect(title()).toBe("December 2025");
    expect(focused()).toBe(cell("Sun 28 Dec 2025"));
  });

  it("picks with Enter, Space or a click, and closes on Escape, which goes no further", async () => {
    const user = userEvent.setup();
    const picked: string[] = [];
    const onClose = vi.fn();
    const beneath = vi.fn();
    render(
      <div onKeyDown={beneath}>
        <Harness onPick={(day) => picked.push(isoDay(day))} onClose={onClose} />
      </div>,
    );
    await user.keyboard("{ArrowRight}{Enter}{ArrowRight} ");
    await user.click(cell("Thu 5 Mar 2026"));
    expect(picked).toEqual(["2026-02-01", "2026-02-02", "2026-03-05"]);
    beneath.mockClear();
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(beneath).not.toHaveBeenCalled();
  });

  it("closes on a press outside it", () => {
    const onClose = vi.fn();
    render(
      <>
        <Harness onClose={onClose} />
        <p>Outside</p>
      </>,
    );
    fireEvent.mouseDown(cell("Sat 31 Jan 2026"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByText("Outside"));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

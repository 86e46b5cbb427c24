// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ReactNode } from "react";
import { MenuSelect } from "./menu-select";
import { OptionMenu, type MenuOption } from "./option-menu";
import { statusOptions, typeOptions } from "./option-lists";

const options: MenuOption[] = [
  { id: "bug", label: "Bug" },
  { id: "feature", label: "Feature" },
  { id: "chore", label: "Chore" },
];

interface HarnessProps {
  options?: MenuOption[];
  selected?: string[];
  multiple?: boolean;
  footer?: ReactNode;
  onPick?: (id: string) => void;
}

function Harness({ options: shown = options, selected = [], multiple, footer, onPick = () => {} }: HarnessProps) {
  const [anchor, setAnchor] = useState<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(true);
  return (
    <>
      <button ref={setAnchor}>Type</button>
      {open && anchor !== null && (
        <OptionMenu
          label="Type"
          options={shown}
          selected={selected}
          multiple={multiple}
          footer={footer}
          onPick={onPick}
          onClose={() => setOpen(false)}
          anchor={anchor}
        />
      )}
    </>
  );
}

const option = (label: string) => screen.getByText(label, { selector: ".menu-label" }).closest("button") as HTMLElement;
const focused = () => document.activeElement;

describe("OptionMenu", () => {
  it("starts on the first selected option and moves with the arrows and j/k, wrapping", async () => {
    const user = userEvent.setup();
    render(<Harness selected={["feature"]} />);
    expect(focused()).toBe(option("Feature"));
    expect(option("Feature").getAttribute("role")).toBe("menuitemradio");
    expect(option("Feature").getAttribute("aria-checked")).toBe("true");
    expect(option("Feature").textContent).toContain("✓");
    expect(option("Bug").textContent).not.toContain("✓");

    await user.keyboard("j");
    expect(focused()).toBe(option("Chore"));
    await user.keyboard("{ArrowDown}");
    expect(focused()).toBe(option("Bug"));
    await user.keyboard("k");
    expect(focused()).toBe(option("Chore"));
    await user.keyboard("{ArrowUp}{Meta>}j{/Meta}");
    expect(focused()).toBe(option("Feature"));
  });

  it("picks one option with Enter or Space, closes, and gives the focus back", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    render(<Harness onPick={onPick} />);
    expect(focused()).toBe(option("Bug"));
    await user.keyboard("j ");
    expect(onPick).toHaveBeenCalledWith("feature");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe(screen.getByRole("button", { name: "Type" }));
  });

  it("toggles among several without closing", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    render(<Harness multiple selected={["chore"]} onPick={onPick} />);
    expect(option("Chore").getAttribute("role")).toBe("menuitemcheckbox");
    await user.keyboard("{Enter}");
    await user.keyboard("j{Enter}");
    expect(onPick.mock.calls).toEqual([["chore"], ["bug"]]);
    expect(screen.getByRole("menu", { name: "Type" })).toBeTruthy();
  });

  it("reaches the footer's first control among its stops, and picks nothing there", async () => {
    const user = userEvent.setup();
    const onPick = vi.fn();
    const onFooter = vi.fn();
    render(<Harness selected={["chore"]} onPick={onPick} footer={<button onClick={onFooter}>New type</button>} />);
    await user.keyboard("j");
    expect(focused()).toBe(screen.getByRole("button", { name: "New type" }));
    await user.keyboard("{Enter}");
    expect(onFooter).toHaveBeenCalledTimes(1);
    expect(onPick).not.toHaveBeenCalled();
    await user.keyboard("j");
    expect(focused()).toBe(option("Bug"));
  });

  it("with no options, starts in the footer, where its field keeps j, k and Escape", async () => {
    const user = userEvent.setup();
    render(<Harness options={[]} footer={<input aria-label="New label" />} />);
    const field = screen.getByRole("textbox", { name: "New label" });
    expect(focused()).toBe(field);
    expect(document.querySelector(".menu-rule")).toBeNull();
    await user.keyboard("jk{Escape}");
    expect(focused()).toBe(field);
    expect((field as HTMLInputElement).value).toBe("jk");
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("closes on a press outside it and its anchor", () => {
    render(
      <>
        <Harness />
        <button>Elsewhere</button>
      </>,
    );
    fireEvent.mouseDown(option("Chore"));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Type" }));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(screen.getByRole("button", { name: "Elsewhere" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("MenuSelect", () => {
  function Select({ initial = "in_progress" }: { initial?: string }) {
    const [value, setValue] = useState(initial);
    return <MenuSelect label="Status" value={value} options={statusOptions()} onChange={setValue} />;
  }

  it("names itself with the current option and opens a menu that picks a new one", async () => {
    const user = userEvent.setup();
    render(<Select />);
    const trigger = screen.getByRole("button", { name: "Status: In Progress" });
    expect(trigger.className).toBe("menu-trigger");
    await user.click(trigger);
    expect(focused()).toBe(option("In Progress"));
    await user.keyboard("j{Enter}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe(screen.getByRole("button", { name: "Status: In Review" }));
    await user.click(screen.getByRole("button", { name: "Status: In Review" }));
    await user.click(screen.getByRole("button", { name: "Status: In Review" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows a value that no option has as it is", () => {
    render(<Select initial="blocked" />);
    expect(screen.getByRole("button", { name: "Status: blocked" }).textContent).toContain("blocked");
  });

  it("lets the caller own the open state", async () => {
    const user = userEvent.setup();
    const onOpenChange = vi.fn();
    render(
      <MenuSelect
        label="Type"
        value=""
        options={typeOptions({})}
        onChange={() => {}}
        open
        onOpenChange={onOpenChange}
      />,
    );
    expect(screen.getByRole("menu", { name: "Type" })).toBeTruthy();
    await user.keyboard("{Escape}");
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(screen.getByRole("menu", { name: "Type" })).toBeTruthy();
  });
});

describe("type options", () => {
  it("start with None and give each value the dot of its colour, gray for an unknown one", () => {
    const shown = typeOptions({ bug: { name: "Bug", color: "red" }, odd: { name: "Odd", color: "teal" } });
    expect(shown.map((entry) => [entry.id, entry.label])).toEqual([
      ["", "None"],
      ["bug", "Bug"],
      ["odd", "Odd"],
    ]);
    render(
      <>
        {shown.map((entry) => (
          <span key={entry.id}>{entry.glyph}</span>
        ))}
      </>,
    );
    expect([...document.querySelectorAll(".label-dot")].map((dot) => dot.className)).toEqual([
      "label-dot label-red",
      "label-dot label-gray",
    ]);
  });
});

// @vitest-environment jsdom
// The property inputs: the duration's commit rules, the scale and a value
// written under another system.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { PropertiesConfig } from "../model/records";
import { propertiesConfig } from "../testing/rows";
import { durationCommit, PropertyInput } from "./property-input";

afterEach(cleanup);

describe("durationCommit", () => {
  it.each<{ name: string; amount: string; unit: "m" | "h" | "d" | "w"; stored?: string; commit: object | undefined }>([
    { name: "an amount of 0 commits nothing", amount: "0", unit: "h", commit: undefined },
    { name: "0 does not clear a stored value either", amount: "0", unit: "h", stored: "2h", commit: undefined },
    { name: "a blank amount clears a stored value", amount: "  ", unit: "h", stored: "2h", commit: { value: null } },
    { name: "a blank amount with nothing stored commits nothing", amount: "", unit: "h", commit: undefined },
    { name: "the unchanged value commits nothing", amount: "2", unit: "h", stored: "2h", commit: undefined },
    { name: "a unit change commits", amount: "2", unit: "d", stored: "2h", commit: { value: "2d" } },
    { name: "a decimal amount", amount: "1.5", unit: "w", commit: { value: "1.5w" } },
    { name: "no sign, no words", amount: "-1", unit: "h", commit: undefined },
    { name: "over a foreign value", amount: "3", unit: "h", stored: "XL", commit: { value: "3h" } },
  ])("$name", ({ amount, unit, stored, commit }) => {
    expect(durationCommit(amount, unit, stored)).toEqual(commit);
  });
});

function estimate(system: "tshirt" | "fibonacci" | "duration", values: string[] = []): PropertiesConfig {
  return propertiesConfig({ estimate: { enabled: true, system, values, hoursPerDay: 8, daysPerWeek: 5 } });
}

describe("the estimate input", () => {
  it("commits on blur and Enter, and follows a value changed from outside", () => {
    const commits: (string | null)[] = [];
    const props = { property: "estimate" as const, properties: estimate("duration"), today: 0 };
    const { rerender } = render(<PropertyInput {...props} value="2d" onCommit={(value) => commits.push(value)} />);
    const amount = screen.getByRole("textbox", { name: "Estimate amount" });
    expect(amount).toHaveProperty("value", "2");
    expect(screen.getByRole("button", { name: "Estimate unit: Days" })).toBeTruthy();

    fireEvent.blur(amount);
    fireEvent.change(amount, { target: { value: "3" } });
    fireEvent.keyDown(amount, { key: "Enter" });
    expect(commits).toEqual(["3d"]);

    rerender(<PropertyInput {...props} value="30m" onCommit={(value) => commits.push(value)} />);
    expect(amount).toHaveProperty("value", "30");
    expect(screen.getByRole("button", { name: "Estimate unit: Minutes" })).toBeTruthy();

    fireEvent.change(amount, { target: { value: "" } });
    fireEvent.blur(amount);
    expect(commits).toEqual(["3d", null]);
  });

  it("shows a foreign value first and keeps it until another is pressed", () => {
    const commits: (string | null)[] = [];
    render(
      <PropertyInput
        property="estimate"
        properties={estimate("tshirt", ["s", "m", "l"])}
        value="5h"
        today={0}
        onCommit={(value) => commits.push(value)}
      />,
    );
    expect(screen.getByTitle("Written under another system, and kept").textContent).toBe("5h");
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((button) => [button.textContent, button.getAttribute("aria-pressed")])).toEqual([
      ["—", "false"],
      ["S", "false"],
      ["M", "false"],
      ["L", "false"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "M" }));
    fireEvent.click(screen.getByRole("button", { name: "No estimate" }));
    expect(commits).toEqual(["m", null]);
  });

  it("presses nothing twice: the current value and no value commit nothing", () => {
    const commits: (string | null)[] = [];
    const { rerender } = render(
      <PropertyInput
        property="estimate"
        properties={estimate("fibonacci")}
        value="3"
        today={0}
        onCommit={(v) => commits.push(v)}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "3" }));
    rerender(
      <PropertyInput
        property="estimate"
        properties={estimate("fibonacci")}
        value={undefined}
        today={0}
        onCommit={(v) => commits.push(v)}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "No estimate" }));
    expect(commits).toEqual([]);
  });
});

// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { startOfDay } from "../model/local-days";
import { enabledProperties } from "../model/properties";
import { project } from "../testing/fixtures";
import { propertiesConfig } from "../testing/rows";
import { resetPageStores } from "../testing/shell";
import { appStore } from "./app-store";
import { useProjectFacts, type ProjectFacts } from "./project-facts";
import { shellStore } from "./shell-store";

afterEach(cleanup);

const alpha = project("a", { labels: { ui: { name: "UI", color: "blue" } } });
const beta = project("b", { properties: propertiesConfig({ due: { enabled: true, attentionDays: 5 } }) });

/** Draws a reader of the facts over these projects; gives what it read last. */
function readFacts(activeProjectId: string | undefined): { seen: ProjectFacts | undefined } {
  resetPageStores();
  appStore.setState({ projects: [alpha, beta], activeProjectId });
  const read: { seen: ProjectFacts | undefined } = { seen: undefined };
  function Reader() {
    read.seen = useProjectFacts();
    return null;
  }
  render(<Reader />);
  return read;
}

describe("the facts of the open project", () => {
  // The project's own objects, not copies: the cards are memoised on them.
  it.each([
    ["Alpha's while it is open", "a", alpha],
    ["Beta's while it is open", "b", beta],
  ])("are %s", (_, activeProjectId, open) => {
    const { seen } = readFacts(activeProjectId);
    expect(seen?.labels).toBe(open.labels);
    expect(seen?.properties).toBe(open.properties);
  });

  it("are no labels and no property while no project is open", () => {
    const { seen } = readFacts(undefined);
    expect(seen?.labels).toEqual({});
    expect(enabledProperties(seen!.properties)).toEqual([]);
  });

  it("follow a change of the open project", () => {
    const read = readFacts("a");
    act(() => appStore.getState().setActiveProjectId("b"));
    expect(read.seen?.properties).toBe(beta.properties);
  });
});

// The clock ticks every second while a mark is live: what does not ask for
// it must not be drawn again for it, except when the day changes.
describe("the clock", () => {
  const noon = new Date(2026, 2, 2, 12).getTime();
  const beforeMidnight = new Date(2026, 2, 2, 23, 59, 59, 500).getTime();
  const afterMidnight = new Date(2026, 2, 3, 0, 0, 0, 500).getTime();

  it.each([
    ["a tick within the day, a project open", 0, 1, "a", noon, noon + 1000],
    ["a tick within the day, no project open", 0, 1, undefined, noon, noon + 1000],
    ["a tick past midnight", 1, 1, "a", beforeMidnight, afterMidnight],
    ["the clock set to the time it has", 0, 0, "a", noon, noon],
  ])("%s: drawn again %i times without the clock, %i times with it", (_, plain, clocked, activeProjectId, from, to) => {
    resetPageStores();
    appStore.setState({ projects: [alpha], activeProjectId });
    shellStore.getState().setNow(from);
    const draws = { plain: 0, clocked: 0 };
    let seen: { today: number; now: number } | undefined;
    function Plain() {
      useProjectFacts();
      draws.plain += 1;
      return null;
    }
    function Clocked() {
      const { today, now } = useProjectFacts({ clock: true });
      seen = { today, now };
      draws.clocked += 1;
      return null;
    }
    render(
      <>
        <Plain />
        <Clocked />
      </>,
    );
    act(() => shellStore.getState().setNow(to));
    expect({ plain: draws.plain - 1, clocked: draws.clocked - 1 }).toEqual({ plain, clocked });
    expect(seen).toEqual({ today: startOfDay(to), now: to });
  });
});

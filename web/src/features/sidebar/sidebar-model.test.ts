// The sidebar's pure rules: the key a name derives and the checks of a typed
// key, the plan of a move within a list, and the path chip's parts.
import { pathParts } from "./path-parts";
import { deriveProjectKey, KEY_REQUIRED, KEY_SHAPE, projectKeyProblem, typedProjectKey } from "./project-key";
import { dropTarget, moveToast, planReorder } from "./reorder";

describe("project keys", () => {
  it.each([
    ["my-cool_app.web", "MCAW"],
    ["Tarnwick", "T"],
    ["the quick brown fox jumps", "TQBF"],
    ["12345", "TW"],
    ["", "TW"],
    ["2024 road map", "RM"],
    ["3d -- printer", "P"],
    ["Ünïcode Ärger tool", "NRT"],
    ["a1 b2", "AB"],
  ])("%j derives %s", (name, key) => {
    expect(deriveProjectKey(name)).toBe(key);
  });

  it("upper-cases what is typed and cuts it to five", () => {
    expect(typedProjectKey("abcdefg")).toBe("ABCDE");
  });

  it.each([
    ["", KEY_REQUIRED],
    ["   ", KEY_REQUIRED],
    ["1TW", KEY_SHAPE],
    ["T-W", KEY_SHAPE],
    // Sent as it stands, so a blank is refused here rather than by the program.
    [" TW", KEY_SHAPE],
    ["TW", undefined],
    ["A1B2", undefined],
  ])("%j gives %s", (key, problem) => {
    expect(projectKeyProblem(key)).toBe(problem);
  });
});

describe("planning a move", () => {
  const registry = ["a", "b", "c", "d"];

  it("sends the list's predecessor and shows the registry order with the move", () => {
    expect(planReorder(registry, registry, "c", 0)).toEqual({
      afterProjectId: null,
      order: ["c", "a", "b", "d"],
      position: 1,
      count: 4,
      undoAfterProjectId: "b",
    });
    expect(planReorder(registry, registry, "a", 3)).toMatchObject({ afterProjectId: "d", order: ["b", "c", "d", "a"] });
  });

  it("moves within a list that is a part of the registry", () => {
    // Starred holds b and d: d to the top goes to the front of the whole registry.
    expect(planReorder(registry, ["b", "d"], "d", 0)).toMatchObject({
      afterProjectId: null,
      order: ["d", "a", "b", "c"],
      position: 1,
      undoAfterProjectId: "c",
    });
    expect(planReorder(registry, ["b", "d"], "b", 1)).toMatchObject({
      afterProjectId: "d",
      order: ["a", "c", "d", "b"],
      position: 4,
      undoAfterProjectId: "a",
    });
  });

  it.each([
    { case: "not in the registry", list: ["a", "x"], moved: "x", target: 0 },
    { case: "not in the list", list: ["a", "b"], moved: "c", target: 0 },
    { case: "a list of one", list: ["b"], moved: "b", target: 0 },
    { case: "below the list", list: registry, moved: "b", target: -1 },
    { case: "past the list", list: registry, moved: "b", target: 4 },
    { case: "its own place", list: registry, moved: "b", target: 1 },
  ])("does nothing for $case", ({ list, moved, target }) => {
    expect(planReorder(registry, list, moved, target)).toBeUndefined();
  });

  it("reduces a drop after the dragged row by one", () => {
    // Dragging row 0 below row 2 puts it at index 2 of the list without it.
    expect(dropTarget(0, 2, true)).toBe(2);
    expect(dropTarget(0, 2, false)).toBe(1);
    expect(dropTarget(3, 1, false)).toBe(1);
    expect(dropTarget(3, 1, true)).toBe(2);
  });

  it("names the chord up to the ninth place", () => {
    expect(moveToast("Alpha", 9, 12)).toBe("Moved Alpha to 9 of 12 · ⌘9");
    expect(moveToast("Alpha", 10, 12)).toBe("Moved Alpha to 10 of 12 · no shortcut");
  });
});

describe("the path chip's parts", () => {
  it.each([
    ["/home/al", "/home/al", { head: "", tail: "~" }],
    ["/home/al/code/tw", "/home/al", { head: "~/code/", tail: "tw" }],
    ["/home/al/code/tw", "/home/al/", { head: "~/code/", tail: "tw" }],
    // A sibling that shares the home folder's first letters is not under it.
    ["/home/alice/x", "/home/al", { head: "/home/alice/", tail: "x" }],
    ["/", "/home/al", { head: "", tail: "/" }],
    ["/srv", "/home/al", { head: "/", tail: "srv" }],
    ["/srv/tw", undefined, { head: "/srv/", tail: "tw" }],
  ])("%s under home %s", (path, home, parts) => {
    expect(pathParts(path, home)).toEqual(parts);
  });
});

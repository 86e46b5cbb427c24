import { newLabelLine, newLabelName } from "./new-label-name";

const DEFINED = { bug: { name: "Bug", color: "red" }, "emigre-ui": { name: "Émigré UI", color: "blue" } };

describe("a new label's name", () => {
  it.each([
    ["", { state: "blank" }, { text: "Label key (auto-generated)", tone: "hint" }],
    ["   ", { state: "blank" }, { text: "Label key (auto-generated)", tone: "hint" }],
    ["2fa", { state: "refused", slug: "2fa" }, { text: "Label Name must start with a letter [a-z]", tone: "refused" }],
    ["!!!", { state: "refused", slug: "" }, { text: "Label Name must start with a letter [a-z]", tone: "refused" }],
    ["Front end", { state: "ok", slug: "front-end" }, { text: "front-end", tone: "key" }],
    [
      "Emigre UI!",
      { state: "taken", slug: "emigre-ui", heldBy: "Émigré UI" },
      {
        text: "emigre-ui",
        tone: "key",
        note: "emigre-ui already exists for Émigré UI. Please provide a new Label name.",
      },
    ],
    ["constructor", { state: "ok", slug: "constructor" }, { text: "constructor", tone: "key" }],
  ])("reads %j", (name, state, line) => {
    const read = newLabelName(name, DEFINED);
    expect(read).toEqual(state);
    expect(newLabelLine(read)).toEqual(line);
  });
});

import { applyFormat, type FormatAction, type TextSelection } from "./formatting";

/** A text with the selection marked by "«" and "»" (or a caret "|"). */
function marked(text: string): TextSelection {
  const caret = text.indexOf("|");
  if (caret !== -1) return { value: text.replace("|", ""), start: caret, end: caret };
  const start = text.indexOf("«");
  const end = text.indexOf("»") - 1;
  return { value: text.replace("«", "").replace("»", ""), start, end };
}

function shown({ value, start, end }: TextSelection): string {
  if (start === end) return `${value.slice(0, start)}|${value.slice(start)}`;
  return `${value.slice(0, start)}«${value.slice(start, end)}»${value.slice(end)}`;
}

test.each<[FormatAction, string, string]>([
  ["bold", "a «word» b", "a **«word»** b"],
  ["bold", "a «**word**» b", "a «word» b"],
  ["bold", "a |b", "a **|**b"],
  ["bold", "«**»", "**«**»**"],
  ["italic", "a «**word**» b", "a *«**word**»* b"],
  ["italic", "a «*word*» b", "a «word» b"],
  ["code", "«`x`»", "«x»"],
  ["code", "run «ls»", "run `«ls»`"],
  ["link", "see «docs»", "see [docs](«url»)"],
  ["link", "see |", "see [text](«url»)"],
])("%s on %j gives %j", (action, before, after) => {
  expect(shown(applyFormat(action, marked(before)))).toBe(after);
});

test.each<[string, FormatAction, string, string]>([
  ["adds the prefix to the caret's line", "bullets", "one\nt|wo\nthree", "one\n- t|wo\nthree"],
  ["adds it to every line touched", "bullets", "o«ne\ntwo\nth»ree", "- o«ne\n- two\n- th»ree"],
  [
    "a selection ending after a line feed leaves the next line",
    "bullets",
    "«one\ntwo\n»three",
    "- «one\n- two\n»three",
  ],
  ["removes it when every line has it", "bullets", "«- one\n- two»", "«one\ntwo»"],
  ["blank lines count as having it", "bullets", "«- one\n\n- two»", "«one\n\ntwo»"],
  [
    "one line of three with the task prefix gets it twice",
    "tasks",
    "«a\n- [ ] b\nc»",
    "- [ ] «a\n- [ ] - [ ] b\n- [ ] c»",
  ],
  ["removes one task prefix from each line", "tasks", "«- [ ] - [ ] a\n- [ ] b»", "«- [ ] a\nb»"],
  ["the start moves only with its own line", "bullets", "x\n«one\n- two»", "x\n- «one\n- - two»"],
  ["a caret inside a removed prefix stays on its line", "bullets", "a\n-| one", "a\n|one"],
])("line prefix: %s", (_, action, before, after) => {
  expect(shown(applyFormat(action, marked(before)))).toBe(after);
});

// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { parseMarkdown } from "./block-parser";
import { MarkdownView } from "./markdown-view";
import { bundle, notes, scope, shot } from "./test-fixtures";

vi.mock("./block-parser", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./block-parser")>();
  return { ...actual, parseMarkdown: vi.fn(actual.parseMarkdown) };
});

const source = "![Shot](attachments/shot.png) [n](attachments/notes.pdf) [z](attachments/bundle.zip)";

beforeEach(() => {
  vi.mocked(parseMarkdown).mockClear();
});

test("the image opens the viewer, a file opens in its app, an unopenable file is revealed", () => {
  const actions = { view: vi.fn(), open: vi.fn(), reveal: vi.fn() };
  render(<MarkdownView source={source} scope={scope(actions)} />);

  fireEvent.click(screen.getByRole("button", { name: "Shot, image. Open full size" }));
  fireEvent.click(screen.getByRole("button", { name: /^notes\.pdf,/ }));
  fireEvent.click(screen.getByRole("button", { name: /^bundle\.zip,/ }));

  expect(actions.view.mock.calls).toEqual([[shot]]);
  expect(actions.open.mock.calls).toEqual([[notes]]);
  expect(actions.reveal.mock.calls).toEqual([[bundle]]);
});

test("parses again only when the text or the attachment index changes", () => {
  const { rerender } = render(<MarkdownView source={source} scope={scope()} />);
  expect(parseMarkdown).toHaveBeenCalledTimes(1);

  // A re-read ticket gives a new scope with the same files and new actions.
  const view = vi.fn();
  rerender(<MarkdownView source={source} scope={scope({ view })} headingOffset={3} />);
  expect(parseMarkdown).toHaveBeenCalledTimes(1);
  fireEvent.click(screen.getByRole("button", { name: "Shot, image. Open full size" }));
  expect(view).toHaveBeenCalledWith(shot);

  rerender(<MarkdownView source={source} scope={scope({ missingAttachments: [shot.id] })} />);
  expect(parseMarkdown).toHaveBeenCalledTimes(2);
  expect(screen.getByRole("img", { name: "shot.png, unavailable" })).toBeTruthy();

  rerender(<MarkdownView source={`${source}!`} scope={scope({ missingAttachments: [shot.id] })} />);
  expect(parseMarkdown).toHaveBeenCalledTimes(3);
});

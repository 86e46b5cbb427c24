// The Markdown view for features that show text they did not write (release
// notes): features reach one another only through the widget kit.
export { MarkdownView, type MarkdownViewProps } from "../features/markdown";

// The updates pane's words: the last check, download sizes, refusals.
import { downloadShare, downloadSize, lastCheckText, refusalText, updateReason } from "./update-texts";

const NOW = Date.parse("2026-05-10T12:00:00.000Z");
const MINUTE = 60_000;
const ago = (ms: number) => new Date(NOW - ms).toISOString();

describe("the last-check line", () => {
  it.each([
    ["never", undefined, "Not checked yet"],
    ["unreadable", "yesterday", "Not checked yet"],
    ["0 s", ago(0), "Last checked just now"],
    ["59 s", ago(59_000), "Last checked just now"],
    ["60 s", ago(60_000), "Last checked 1 minute ago"],
    ["59 min", ago(59 * MINUTE), "Last checked 59 minutes ago"],
    ["90 min", ago(90 * MINUTE), "Last checked 1 hour ago"],
    ["23 h 59 min", ago((23 * 60 + 59) * MINUTE), "Last checked 23 hours ago"],
    ["24 h", ago(24 * 60 * MINUTE), "Last checked 1 day ago"],
    ["48 h", ago(48 * 60 * MINUTE), "Last checked 2 days ago"],
    ["in the future", ago(-5 * MINUTE), "Last checked just now"],
  ])("%s", (_, stored, text) => {
    expect(lastCheckText(stored, NOW)).toBe(text);
  });
});

describe("download sizes", () => {
  it.each([
    [0, "0 KB"],
    [1023, "0 KB"],
    [1024, "1 KB"],
    [524_288, "512 KB"],
    [1_048_575, "1023 KB"],
    [1_048_576, "1.0 MB"],
    [2_097_152, "2.0 MB"],
    [null, "…"],
  ])("%j bytes read %j", (bytes, text) => {
    expect(downloadSize(bytes)).toBe(text);
  });

  it("fills the bar by the share received, never past full, empty without a total", () => {
    expect(downloadShare(524_288, 2_097_152)).toBe(0.25);
    expect(downloadShare(3, 2)).toBe(1);
    expect(downloadShare(100, null)).toBe(0);
    expect(downloadShare(100, 0)).toBe(0);
  });
});

describe("refusals", () => {
  it.each([
    ["badSignature", "The download couldn’t be verified and was discarded."],
    ["corruptDownload", "The download didn’t finish."],
    ["installFailed", "The update couldn’t be installed."],
    ["unavailable", "unavailable"],
    ["writeInFlight", "Waiting for a save to finish."],
    ["offline", "Couldn’t check for updates."],
    ["blocked", "Couldn’t check for updates."],
    ["badManifest", "Couldn’t check for updates."],
    [undefined, "Couldn’t check for updates."],
  ] as const)("%s", (reason, text) => {
    expect(refusalText(reason)).toBe(text);
  });

  it("reads the reason from the error's context only when it is a known one", () => {
    const error = (reason?: string) => ({
      code: "io" as const,
      message: "x",
      recoverable: true,
      context: reason === undefined ? undefined : { reason },
    });
    expect(updateReason(error("badSignature"))).toBe("badSignature");
    expect(updateReason(error("sunspots"))).toBeUndefined();
    expect(updateReason(error("constructor"))).toBeUndefined();
    expect(updateReason(error())).toBeUndefined();
  });
});

// The star count's texts, and when the page asks for a fresh count.
import { Preferences, type PreferencesDocument } from "../store/preferences";
import { createShellStore } from "../store/shell-store";
import { followStarCount, repositoryTitle, starButtonLabel, starCountText } from "./star-count";

describe("the star button's texts", () => {
  it.each([
    [undefined, undefined, "Star Tarnwick on GitHub. Opens github.com in your browser."],
    [49, undefined, "Star Tarnwick on GitHub. Opens github.com in your browser."],
    [50, "50", "Star Tarnwick on GitHub, 50 stars. Opens github.com in your browser."],
    [999, "999", "Star Tarnwick on GitHub, 999 stars. Opens github.com in your browser."],
    [1000, "1k", "Star Tarnwick on GitHub, 1,000 stars. Opens github.com in your browser."],
    [1250, "1.3k", "Star Tarnwick on GitHub, 1,250 stars. Opens github.com in your browser."],
    [12345, "12.3k", "Star Tarnwick on GitHub, 12,345 stars. Opens github.com in your browser."],
    [1_049_999, "1050k", "Star Tarnwick on GitHub, 1,049,999 stars. Opens github.com in your browser."],
  ])("%s stars show %s", (count, text, label) => {
    expect(starCountText(count)).toBe(text);
    expect(starButtonLabel(count, "github.com")).toBe(label);
  });

  it("titles the button with the repository's address without its scheme", () => {
    expect(repositoryTitle("https://github.com/tarnwick/tarnwick")).toBe("github.com/tarnwick/tarnwick");
  });
});

describe("asking for the count", () => {
  const NOW = Date.parse("2026-03-10T12:00:00.000Z");
  const DAY = 86_400_000;
  const at = (ms: number) => new Date(NOW - ms).toISOString();

  async function run(stored: Partial<PreferencesDocument>, answer: () => Promise<number | null>) {
    const writes: PreferencesDocument[] = [];
    const preferences = new Preferences({
      read: async () => stored,
      write: async (document) => {
        writes.push(document);
      },
      storage: () => undefined,
      onAppearance: () => {},
      now: () => NOW,
    });
    await preferences.load();
    const shell = createShellStore();
    const ask = vi.fn(answer);
    await followStarCount(shell, preferences, ask, () => NOW);
    return { asked: ask.mock.calls.length, shown: shell.getState().stars, writes };
  }

  it.each([
    { name: "nothing stored", stored: {}, asked: 1, shown: 321 },
    { name: "a count a day old", stored: { stars: { count: 80, fetchedAt: at(DAY) } }, asked: 1, shown: 321 },
    {
      name: "a count a moment under a day old",
      stored: { stars: { count: 80, fetchedAt: at(DAY - 1) } },
      asked: 0,
      shown: 80,
    },
    {
      name: "automatic checks off",
      stored: { updates: { automatic: false as const } },
      asked: 0,
      shown: undefined,
    },
  ])("with $name", async ({ stored, asked, shown }) => {
    const result = await run(stored, async () => 321);
    expect(result.asked).toBe(asked);
    expect(result.shown).toBe(shown);
    expect(result.writes.map((document) => document.stars)).toEqual(
      asked === 1 ? [{ count: 321, fetchedAt: new Date(NOW).toISOString() }] : [],
    );
  });

  it("keeps the stored count when the answer is none or the call fails", async () => {
    const stored = { stars: { count: 70, fetchedAt: at(2 * DAY) } };
    for (const answer of [async () => null, () => Promise.reject("offline")]) {
      const result = await run(stored, answer);
      expect(result).toEqual({ asked: 1, shown: 70, writes: [] });
    }
  });
});

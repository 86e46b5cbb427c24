import { decrementInteger, incrementInteger, isValidRankKey, midpointFraction, rankBetween } from "./rank-keys";

const SMALLEST = "A" + "0".repeat(26);
const LARGEST = "z" + "z".repeat(26);

describe("rank keys", () => {
  it.each([
    [null, null, "a0"],
    ["a0", null, "a1"],
    ["a9", null, "aA"],
    ["az", null, "b00"],
    ["Zz", null, "a0"],
    [null, "a0", "Zz"],
    [null, "b00", "az"],
    ["a0", "a1", "a0V"],
    ["a0", "a0V", "a0G"],
    ["a0V", "a1", "a0l"],
    ["a0", "a2", "a1"],
    ["a0", "b00", "a1"],
    [null, "a0V", "a0"],
    ["a1", "a1", "a2"],
    ["a5", "a1", "a6"],
    ["a5", "a70", "a6"],
    ["a0V0", null, "a0"],
    [null, "a0V0", "a0"],
    ["junk", "a3", "a2"],
    [LARGEST, null, LARGEST + "V"],
    [null, SMALLEST + "V", SMALLEST + "G"],
  ])("between %j and %j lies %j", (a, b, key) => {
    const between = rankBetween(a, b);
    expect(between).toBe(key);
    expect(isValidRankKey(between)).toBe(true);
  });

  it.each([
    ["a0", true],
    ["a0V", true],
    ["Zz", true],
    ["b00", true],
    [LARGEST, true],
    [SMALLEST + "1", true],
    [SMALLEST, false],
    ["a", false],
    ["b0", false],
    ["0a", false],
    ["a0V0", false],
    ["a00", false],
    ["a0-", false],
    ["aé", false],
    ["", false],
  ])("judges %j valid: %s", (key, valid) => {
    expect(isValidRankKey(key)).toBe(valid);
  });

  it.each([
    ["a0", "a1"],
    ["az", "b00"],
    ["Zz", "a0"],
    ["Yzz", "Z0"],
    ["b0z", "b10"],
    [LARGEST, null],
  ])("counts %j up to %j", (integer, next) => {
    expect(incrementInteger(integer)).toBe(next);
    if (next !== null) expect(decrementInteger(next)).toBe(integer);
  });

  it.each([
    ["a0", "Zz"],
    ["b00", "az"],
    ["Z0", "Yzz"],
    [SMALLEST, null],
  ])("counts %j down to %j", (integer, previous) => {
    expect(decrementInteger(integer)).toBe(previous);
  });

  it.each([
    ["", null, "V"],
    ["", "V", "G"],
    ["V", null, "l"],
    ["1", "12", "11"],
    ["1", "2V", "2"],
    ["1", "2", "1V"],
    ["", "0V", "0G"],
    ["zz", null, "zzV"],
  ])("puts the midpoint of %j and %j at %j", (a, b, midpoint) => {
    expect(midpointFraction(a, b)).toBe(midpoint);
  });
});

// A small seeded generator, so a failure names the run that found it.
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe("rank keys between random neighbours", () => {
  function expectBetween(lower: string | null, upper: string | null): string {
    const key = rankBetween(lower, upper);
    if (!isValidRankKey(key)) throw new Error(`${key} between ${lower} and ${upper} is not a key`);
    if ((lower !== null && key <= lower) || (upper !== null && key >= upper)) {
      throw new Error(`${key} is not between ${lower} and ${upper}`);
    }
    return key;
  }

  it.each([1, 2, 3, 42, 2026])("keeps a list in order through random insertions (seed %d)", (seed) => {
    const next = random(seed);
    const keys: string[] = [];
    for (let step = 0; step < 1500; step += 1) {
      const at = Math.floor(next() * (keys.length + 1));
      keys.splice(at, 0, expectBetween(keys[at - 1] ?? null, keys[at] ?? null));
    }
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it.each([
    { name: "always at the top", pick: () => 0 },
    { name: "always at the bottom", pick: (length: number) => length },
    { name: "always second", pick: (length: number) => Math.min(1, length) },
    { name: "always second to last", pick: (length: number) => Math.max(0, length - 1) },
  ])("keeps a list in order when inserting $name", ({ pick }) => {
    const keys: string[] = [];
    for (let step = 0; step < 800; step += 1) {
      const at = pick(keys.length);
      keys.splice(at, 0, expectBetween(keys[at - 1] ?? null, keys[at] ?? null));
    }
    expect([...keys].sort()).toEqual(keys);
  });

  it("finds a key between any two random keys, whatever their lengths", () => {
    const next = random(7);
    const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const randomKey = (): string => {
      for (;;) {
        const headCode = next() < 0.5 ? 65 + Math.floor(next() * 26) : 97 + Math.floor(next() * 26);
        const head = String.fromCharCode(headCode);
        const length = headCode >= 97 ? headCode - 97 + 2 : 90 - headCode + 2;
        let key = head;
        const extra = Math.floor(next() * 4);
        for (let index = 1; index < length + extra; index += 1) key += alphabet[Math.floor(next() * 62)];
        if (isValidRankKey(key)) return key;
      }
    };
    for (let step = 0; step < 3000; step += 1) {
      const [lower, upper] = [randomKey(), randomKey()].sort() as [string, string];
      if (lower === upper) continue;
      expectBetween(lower, upper);
      expectBetween(lower, null);
      expectBetween(null, upper);
    }
  });
});

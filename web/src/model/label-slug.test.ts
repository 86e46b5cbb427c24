import { isValidSlug, slugFromName } from "./label-slug";

describe("label slugs", () => {
  it.each([
    ["Émigré UI", "emigre-ui"],
    ["  Hello   World!! ", "hello-world"],
    ["C++ / Rust", "c-rust"],
    ["Ünïcödé", "unicode"],
    ["Über_cool", "uber-cool"],
    ["--Front-end--", "front-end"],
    ["Crème brûlée 2", "creme-brulee-2"],
    ["2FA", "2fa"],
    ["日本語", ""],
    ["ß", ""],
  ])("makes %j into %j", (name, slug) => {
    expect(slugFromName(name)).toBe(slug);
  });

  it.each([
    ["emigre-ui", true],
    ["a", true],
    ["b_2-x", true],
    ["a--", true],
    ["2fa", false],
    ["-ui", false],
    ["_ui", false],
    ["Ui", false],
    ["", false],
    ["ui x", false],
  ])("judges %j valid: %s", (slug, valid) => {
    expect(isValidSlug(slug)).toBe(valid);
  });
});

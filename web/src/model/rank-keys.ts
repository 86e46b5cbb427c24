// Rank keys: the text that holds a ticket's place in manual order. Keys
// compare as plain texts, and between any two there is always a third, so a
// moved ticket is given a key between its new neighbours and no other ticket
// has to change.
//
// A key is an integer part and a fraction over the 62 characters 0-9, A-Z,
// a-z (which is also their code order). The integer part's first character
// (its head) says how long it is: "a" to "z" give 2 to 27 characters, "A" to
// "Z" 27 down to 2, so bigger integers sort after smaller ones. New keys step
// the integer part; the fraction is only used when two integers are adjacent.
// A fraction never ends in "0", since "a0V" and "a0V0" would be different
// keys for the same place.

export const RANK_ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const BASE = RANK_ALPHABET.length;
const FIRST_KEY = "a0";
const SMALLEST_INTEGER = "A" + "0".repeat(26);

function position(character: string): number {
  return RANK_ALPHABET.indexOf(character);
}

function at(index: number): string {
  return RANK_ALPHABET.charAt(index);
}

function isLower(character: string): boolean {
  return character >= "a" && character <= "z";
}

function isUpper(character: string): boolean {
  return character >= "A" && character <= "Z";
}

/** The length of the integer part its head gives, or null for a head that is no letter. */
function integerLength(head: string): number | null {
  if (isLower(head)) return head.charCodeAt(0) - "a".charCodeAt(0) + 2;
  if (isUpper(head)) return "Z".charCodeAt(0) - head.charCodeAt(0) + 2;
  return null;
}

/** The integer part and the fraction of a valid key. */
function split(key: string): { integer: string; fraction: string } {
  const length = integerLength(key.charAt(0)) as number;
  return { integer: key.slice(0, length), fraction: key.slice(length) };
}

export function isValidRankKey(key: string): boolean {
  if (key === "" || key === SMALLEST_INTEGER) return false;
  for (const character of key) {
    if (position(character) < 0) return false;
  }
  const length = integerLength(key.charAt(0));
  if (length === null || length > key.length) return false;
  return !key.endsWith("0") || key.length === length;
}

/** The next integer, or null after the largest ("z" and 26 "z"s). */
export function incrementInteger(integer: string): string | null {
  const head = integer.charAt(0);
  const digits = [...integer.slice(1)];
  for (let index = digits.length - 1; index >= 0; index -= 1) {
    const next = position(digits[index] as string) + 1;
    if (next < BASE) {
      digits[index] = at(next);
      return head + digits.join("");
    }
    digits[index] = "0";
  }
  // Carried out of the first digit: every digit is now "0".
  if (head === "Z") return "a0";
  if (head === "z") return null;
  const nextHead = at(position(head) + 1);
  const rest = digits.join("");
  return nextHead + (isLower(nextHead) ? rest + "0" : rest.slice(1));
}

/** The previous integer, or null before the smallest ("A" and 26 zeros). */
export function decrementInteger(integer: string): string | null {
  const head = integer.charAt(0);
  const digits = [...integer.slice(1)];
  for (let index = digits.length - 1; index >= 0; index -= 1) {
    const previous = position(digits[index] as string) - 1;
    if (previous >= 0) {
      digits[index] = at(previous);
      return head + digits.join("");
    }
    digits[index] = "z";
  }
  // Borrowed out of the first digit: every digit is now "z".
  if (head === "a") return "Zz";
  if (head === "A") return null;
  const previousHead = at(position(head) - 1);
  const rest = digits.join("");
  return previousHead + (isUpper(previousHead) ? rest + "z" : rest.slice(1));
}

/**
 * A fraction strictly between `a` and `b` (null: no upper bound), never ending
 * in "0". `a` may be empty; a missing character of `a` counts as "0".
 */
export function midpointFraction(a: string, b: string | null): string {
  if (b !== null && b !== "") {
    let shared = 0;
    while (shared < b.length && (a.charAt(shared) || "0") === b.charAt(shared)) shared += 1;
    if (shared > 0) return b.slice(0, shared) + midpointFraction(a.slice(shared), b.slice(shared));
  }
  const upper = b === null || b === "" ? null : b;
  const x = a === "" ? 0 : position(a.charAt(0));
  const y = upper === null ? BASE : position(upper.charAt(0));
  if (y - x > 1) return at(Math.round((x + y) / 2));
  if (upper !== null && upper.length > 1) return upper.charAt(0);
  return at(x) + midpointFraction(a.slice(1), null);
}

/**
 * A key strictly between `a` and `b`; either may be absent (null), and a key
 * that is not valid counts as absent, as does `b` when it is not above `a`.
 */
export function rankBetween(a: string | null | undefined, b: string | null | undefined): string {
  const lower = a != null && isValidRankKey(a) ? a : null;
  let upper = b != null && isValidRankKey(b) ? b : null;
  if (lower !== null && upper !== null && lower >= upper) upper = null;

  if (lower === null && upper === null) return FIRST_KEY;

  if (lower === null) {
    const { integer, fraction } = split(upper as string);
    // The smallest integer alone is no key, so below it only a fraction helps.
    if (integer === SMALLEST_INTEGER) return integer + midpointFraction("", fraction);
    if (fraction !== "") return integer;
    return decrementInteger(integer) ?? integer + midpointFraction("", fraction);
  }

  const { integer, fraction } = split(lower);
  if (upper === null) return incrementInteger(integer) ?? integer + midpointFraction(fraction, null);

  const above = split(upper);
  if (integer === above.integer) return integer + midpointFraction(fraction, above.fraction);
  const next = incrementInteger(integer);
  if (next !== null && next < upper) return next;
  return integer + midpointFraction(fraction, null);
}

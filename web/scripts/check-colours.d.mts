export interface ColourProblem {
  line: number;
  colour: string;
  property: string;
}

export function literalColour(value: string, property?: string): string | null;
export function checkCss(text: string, isTokenFile: boolean): ColourProblem[];
export function checkScript(text: string): ColourProblem[];

export interface PairingProblem {
  appearance: "light" | "dark";
  preset: string;
  foreground: string;
  background: string;
  minimum: number;
  where: string;
  ratio: number;
}

export type Pairing = [foreground: string, background: string, minimum: number, where: string];

export const PAIRINGS: Pairing[];
export const PRESETS: string[];
export function tokensFor(text: string, appearance: string, preset: string): Map<string, string>;
export function colourValue(value: string): [number, number, number, number];
export function contrast(foreground: number[], background: number[]): number;
export function checkPairings(text: string, pairings?: Pairing[]): PairingProblem[];

export interface TokenKindProblem {
  line: number;
  token: string;
  kind: "colour" | "length" | "shadow" | "other" | "undefined";
  property: string;
}

export function tokenKind(name: string, tokens: Map<string, string>): TokenKindProblem["kind"];
export function checkTokenKinds(text: string, tokens: Map<string, string>): TokenKindProblem[];

export interface ColourProblem {
  line: number;
  colour: string;
  property: string;
}

export function literalColour(value: string, property?: string): string | null;
export function checkCss(text: string, isTokenFile: boolean): ColourProblem[];
export function checkScript(text: string): ColourProblem[];

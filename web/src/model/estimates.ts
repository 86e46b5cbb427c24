// Estimates under the project's estimate system. A value written under
// another system (or by hand) is kept as it is and shown as foreign, never
// converted or dropped.

import type { EstimateConfig, EstimateSystem } from "./records";

export const ESTIMATE_SYSTEMS: readonly { id: EstimateSystem; label: string }[] = [
  { id: "tshirt", label: "T-shirt" },
  { id: "fibonacci", label: "Fibonacci" },
  { id: "duration", label: "Duration" },
];

export const FIBONACCI_SCALE: readonly string[] = ["1", "2", "3", "5", "8", "13"];
export const DURATION_CHOICES: readonly string[] = ["30m", "1h", "2h", "4h", "1d", "2d", "1w"];

const DURATION = /^(\d+(?:\.\d+)?)[mhdw]$/;

/** A positive amount and one unit: 30m, 1.5d, 2w. Zero, signs and blanks are not durations. */
export function isDuration(value: string): boolean {
  const match = DURATION.exec(value);
  return match !== null && Number(match[1]) > 0;
}

export interface EstimateShown {
  /** The value is one the project's system reads. */
  known: boolean;
  text: string;
}

export function estimateShown(value: string, estimate: EstimateConfig): EstimateShown {
  switch (estimate.system) {
    case "tshirt":
      return estimate.values.includes(value)
        ? { known: true, text: value.toUpperCase() }
        : { known: false, text: value };
    case "fibonacci":
      return { known: FIBONACCI_SCALE.includes(value), text: value };
    case "duration":
      return { known: isDuration(value), text: value };
  }
}

/** The values a picker offers: the project's sizes, the Fibonacci scale or the usual durations. */
export function estimateChoices(estimate: EstimateConfig): readonly string[] {
  switch (estimate.system) {
    case "tshirt":
      return estimate.values;
    case "fibonacci":
      return FIBONACCI_SCALE;
    case "duration":
      return DURATION_CHOICES;
  }
}

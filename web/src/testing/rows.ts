// Small rows for tests: only what a test names differs from a plain ticket.

import type { DegradedRow, IndexedRow, PropertiesConfig } from "../model/records";

export function indexedRow(key: string, fields: Partial<Omit<IndexedRow, "state" | "key">> = {}): IndexedRow {
  return {
    state: "indexed",
    key,
    id: `id-${key}`,
    title: `Ticket ${key}`,
    status: "todo",
    priority: "none",
    labels: [],
    createdAt: "2026-01-10T08:00:00.000Z",
    updatedAt: "2026-01-10T08:00:00.000Z",
    checkedCount: 0,
    checklistCount: 0,
    commentCount: 0,
    attachmentCount: 0,
    contentHash: "0".repeat(64),
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    ...fields,
  };
}

export function degradedRow(key: string, fields: Partial<Omit<DegradedRow, "state" | "key">> = {}): DegradedRow {
  return {
    state: "degraded",
    key,
    contentHash: "f".repeat(64),
    relativePath: `.tarnwick/tickets/${key}/ticket.md`,
    byteLength: 12,
    readOnly: false,
    diagnostic: { code: "parse_failed", message: "Frontmatter is not closed", line: 1 },
    ...fields,
  };
}

/** Every property switched off, as a new project has it; pass what a test switches on. */
export function propertiesConfig(overrides: Partial<PropertiesConfig> = {}): PropertiesConfig {
  return {
    type: { enabled: false, values: {} },
    due: { enabled: false, attentionDays: 3 },
    start: { enabled: false },
    estimate: { enabled: false, system: "tshirt", values: [], hoursPerDay: 8, daysPerWeek: 5 },
    ...overrides,
  };
}

// Small projects, snapshots and events for the store's tests.
import type { ActivitySummary, ProjectReference, ProjectSnapshot, StreamEnvelope, TicketRow } from "../model/records";
import { indexedRow, propertiesConfig } from "./rows";

export function project(id: string, fields: Partial<ProjectReference> = {}): ProjectReference {
  return {
    id,
    name: `Project ${id}`,
    rootPath: `/home/ada/${id}`,
    key: "TW",
    theme: "indigo",
    starred: false,
    reachable: true,
    order: 0,
    labels: {},
    properties: propertiesConfig(),
    ...fields,
  };
}

export function snapshot(projectId: string, sequence: number, tickets: TicketRow[], generation = 1): ProjectSnapshot {
  return { project: project(projectId), tickets, generation, rebuiltInMs: 4, sequence };
}

function envelope(projectId: string, sequence: number, event: StreamEnvelope["event"]): StreamEnvelope {
  return { contractVersion: 1, sequence, projectId, emittedAt: "2026-03-02T10:00:00.000Z", event };
}

export function changed(
  projectId: string,
  sequence: number,
  ticket: TicketRow | string,
  attribution?: ActivitySummary,
): StreamEnvelope {
  const row = typeof ticket === "string" ? indexedRow(ticket, { title: `Changed by event ${sequence}` }) : ticket;
  return envelope(projectId, sequence, {
    type: "ticketChanged",
    data: {
      ticket: row,
      source: "external",
      coalescedEvents: 1,
      detectedInMs: 2,
      ...(attribution ? { attribution } : {}),
    },
  });
}

export function removed(projectId: string, sequence: number, ticketKey: string): StreamEnvelope {
  return envelope(projectId, sequence, { type: "ticketRemoved", data: { ticketKey, source: "external" } });
}

export function rebuilt(projectId: string, sequence: number, rebuiltSnapshot: ProjectSnapshot): StreamEnvelope {
  return envelope(projectId, sequence, { type: "indexRebuilt", data: { snapshot: rebuiltSnapshot, reason: "resume" } });
}

export function unavailable(projectId: string, sequence: number): StreamEnvelope {
  return envelope(projectId, sequence, { type: "projectUnavailable", data: { rootPath: `/home/ada/${projectId}` } });
}

export function agentChange(name?: string, id?: string): ActivitySummary {
  return {
    id: "act-1",
    kind: "update",
    occurredAt: "2026-03-02T10:00:00.000Z",
    actor: { type: "agent", ...(id ? { id } : {}), ...(name ? { name } : {}) },
  };
}

export const keys = (rows: readonly TicketRow[]) => rows.map((row) => row.key);

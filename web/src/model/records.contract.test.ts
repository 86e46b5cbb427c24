// The record types against the back end's own output. Each contract file is
// compiled as an object literal assigned to its type, so the type checker
// refuses a key the type does not know, a missing required key, a wrong tag
// or a value of the wrong kind: the types cannot drift from what the desktop
// program sends without this test failing.

import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const here = fileURLToPath(new URL(".", import.meta.url));
const contractFolder = fileURLToPath(new URL("../../../tests/contract/", import.meta.url));
const ticketsFolder = fileURLToPath(new URL("../../../tests/testdata/tickets/", import.meta.url));

// The record each contract file holds, by the start of its name; "A." names
// a record of the application's own commands.
const TYPE_BY_PREFIX: [string, string][] = [
  ["activity_summary", "ActivitySummary"],
  ["attached_file", "AttachedFile"],
  ["orphan_attachment", "OrphanAttachment"],
  ["project_event_", "ProjectEvent"],
  ["project_reference", "ProjectReference"],
  ["project_snapshot", "ProjectSnapshot"],
  ["search_result", "SearchResult"],
  ["stream_envelope", "StreamEnvelope"],
  ["stream_frame_", "StreamFrame"],
  ["ticket_detail", "TicketDetail"],
  ["ticket_row_", "TicketRow"],
  ["update_fault_", "AppError"],
  ["update_restart_refused", "AppError"],
  ["update_progress_", "A.UpdateProgress"],
  ["update_status_", "A.UpdateStatus"],
  ["write_result", "WriteResult"],
];

interface Case {
  name: string;
  type: string;
  json: string;
}

// Contract files that describe something other than a record.
const NOT_RECORDS = new Set(["ipc-commands.json"]);

function contractCases(): Case[] {
  return readdirSync(contractFolder)
    .filter((file) => file.endsWith(".json") && !NOT_RECORDS.has(file))
    .sort()
    .map((file) => {
      const match = TYPE_BY_PREFIX.find(([prefix]) => file.startsWith(prefix));
      if (match === undefined) throw new Error(`No record type is named for ${file}`);
      return { name: file, type: match[1], json: readFileSync(contractFolder + file, "utf8") };
    });
}

// The parse corpus: the tickets that read, as the ticket panel receives them.
function ticketCases(): Case[] {
  return readdirSync(ticketsFolder)
    .filter((file) => file.endsWith(".json"))
    .sort()
    .flatMap((file) => {
      const parsed = JSON.parse(readFileSync(ticketsFolder + file, "utf8")) as { ticket?: unknown };
      if (parsed.ticket === undefined) return [];
      return [{ name: `tickets/${file}`, type: "Ticket", json: JSON.stringify(parsed.ticket, null, 2) }];
    });
}

/** Compiles each case as its own file beside records.ts; gives each case's type errors. */
function typeErrors(cases: Case[]): Map<string, string[]> {
  const options: ts.CompilerOptions = {
    strict: true,
    noEmit: true,
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.Bundler,
    verbatimModuleSyntax: true,
    skipLibCheck: true,
    types: [],
  };
  const sources = new Map(
    cases.map((entry, index) => [
      `${here}__contract_${index}.ts`,
      `import type * as R from "./records";\nimport type * as A from "./app-records";\nexport const value: ${entry.type.startsWith("A.") ? entry.type : `R.${entry.type}`} = ${entry.json};\n`,
    ]),
  );
  const host = ts.createCompilerHost(options);
  const { getSourceFile, fileExists, readFile } = host;
  host.fileExists = (name) => sources.has(name) || fileExists.call(host, name);
  host.readFile = (name) => sources.get(name) ?? readFile.call(host, name);
  host.getSourceFile = (name, version, ...rest) => {
    const text = sources.get(name);
    if (text === undefined) return getSourceFile.call(host, name, version, ...rest);
    return ts.createSourceFile(name, text, version);
  };
  const program = ts.createProgram([...sources.keys()], options, host);
  const errors = new Map<string, string[]>();
  [...sources.keys()].forEach((name, index) => {
    const file = program.getSourceFile(name);
    const found = [...program.getSyntacticDiagnostics(file), ...program.getSemanticDiagnostics(file)];
    errors.set(
      (cases[index] as Case).name,
      found.map((diagnostic) => ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n")),
    );
  });
  return errors;
}

const CASES = [...contractCases(), ...ticketCases()];

// Deliberately wrong records, to show the check refuses what it should.
const DEGRADED = `"state": "degraded", "key": "TW-1", "contentHash": "", "relativePath": "", "byteLength": 0, "readOnly": false`;
const BROKEN: Case[] = [
  {
    name: "a row with a key the type lacks",
    type: "TicketRow",
    json: `{ ${DEGRADED}, "diagnostic": { "code": "io", "message": "" }, "colour": "red" }`,
  },
  { name: "a row without a required key", type: "TicketRow", json: `{ ${DEGRADED} }` },
  {
    name: "an event of an unknown type",
    type: "ProjectEvent",
    json: `{ "type": "ticketMoved", "data": { "rootPath": "/" } }`,
  },
  { name: "an error with an unknown code", type: "Diagnostic", json: `{ "code": "oops", "message": "" }` },
];

const ERRORS = typeErrors([...CASES, ...BROKEN]);

describe("record types", () => {
  it("cover every contract file", () => {
    expect(CASES.filter((entry) => !entry.name.startsWith("tickets/")).length).toBeGreaterThanOrEqual(28);
    expect(CASES.some((entry) => entry.type === "Ticket")).toBe(true);
  });

  it.each(CASES.map((entry) => [entry.name, entry.type]))("accept %s as %s", (name) => {
    expect(ERRORS.get(name)).toEqual([]);
  });

  it.each(BROKEN.map((entry) => [entry.name]))("refuse %s", (name) => {
    expect(ERRORS.get(name)?.length).toBeGreaterThan(0);
  });
});

// The command line tool, run the way a person or an agent beside the page
// runs it: on the project's folder, printing JSON. Flows use it to write
// from outside and to read back what the page wrote.
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

export interface Actor {
  agentId: string;
  agentName?: string;
}

export class CliError extends Error {
  constructor(
    readonly args: string[],
    readonly status: number | null,
    readonly stderr: string,
  ) {
    super(`tarnwick ${args.join(" ")} ended with ${status}: ${stderr.trim()}`);
  }
}

/** The tool's program: TARNWICK_CLI (ctest sets it), else the default build's. */
export function cliProgram(): string {
  const named = process.env.TARNWICK_CLI;
  if (named) return named;
  const built = fileURLToPath(new URL("../../../build/default/app/tarnwick", import.meta.url));
  if (!existsSync(built)) throw new Error("TARNWICK_CLI names no command line tool (build the target tarnwick)");
  return built;
}

/**
 * Runs `tarnwick ARGS --path FOLDER` (and the agent's attribution when one is
 * given) and hands back its parsed JSON; a non-zero exit throws CliError.
 */
export function cli<T = unknown>(folder: string, args: string[], actor?: Actor): Promise<T> {
  const full = [...args, "--path", folder];
  if (actor) {
    full.push("--agent-id", actor.agentId);
    if (actor.agentName !== undefined) full.push("--agent-name", actor.agentName);
  }
  return new Promise((resolve, reject) => {
    execFile(cliProgram(), full, { maxBuffer: 64 * 1024 * 1024 }, (error, stdout, stderr) => {
      if (error) {
        reject(new CliError(full, typeof error.code === "number" ? error.code : null, stderr));
        return;
      }
      try {
        resolve(JSON.parse(stdout) as T);
      } catch {
        reject(new CliError(full, 0, `not JSON: ${stdout.slice(0, 200)}`));
      }
    });
  });
}

/** `ticket show KEY`, as the tool prints it. */
export function showTicket<T = Record<string, unknown>>(folder: string, key: string): Promise<T> {
  return cli<T>(folder, ["ticket", "show", key]);
}

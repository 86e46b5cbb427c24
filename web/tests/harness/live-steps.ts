// An agent at work beside the page: it writes one ticket from the command
// line while a flow types, ticks and drags, one edit when asked or edit
// after edit. Each edit counts once the page has taken it in (`taken`), so
// that every change reaches the page in the middle of the flow, on a busy
// machine as on an idle one, and the flow can wait for "one more change".
import { cli, CliError, type Actor } from "./cli";

export const SCRIBE: Actor = { agentId: "scribe-7", agentName: "Scribe" };

export class Agent {
  private written = 0;
  private running = false;
  private failure: unknown;
  private loop: Promise<void> = Promise.resolve();

  constructor(
    private readonly root: string,
    private readonly key: string,
    /** The arguments of edit `n` (1, 2, ...) after `ticket edit KEY`. */
    private readonly edit: (n: number) => string[],
    /** Resolves once the page shows edit `n`. */
    private readonly taken: (n: number) => Promise<unknown>,
  ) {}

  /** The edits written and taken in by the page so far. */
  get count(): number {
    return this.written;
  }

  /** One edit, once the page has taken it in. */
  async write(): Promise<void> {
    const n = this.written + 1;
    await writeOnce(this.root, ["ticket", "edit", this.key, ...this.edit(n)]);
    await this.taken(n);
    this.written = n;
  }

  /** Edit after edit until `stop`. */
  keepWriting(): void {
    this.running = true;
    this.loop = (async () => {
      while (this.running) {
        try {
          await this.write();
        } catch (error) {
          this.failure = error;
          return;
        }
      }
    })();
  }

  /** Waits until the page has taken in `more` edits after those it had. */
  async more(more = 1): Promise<void> {
    const target = this.written + more;
    await expect
      .poll(
        () => {
          if (this.failure !== undefined) throw this.failure;
          return this.written;
        },
        { timeout: 60000 },
      )
      .toBeGreaterThanOrEqual(target);
  }

  /** Stops after the edit under way (and its arrival); throws what went wrong on the way. */
  async stop(): Promise<void> {
    this.running = false;
    await this.loop;
    if (this.failure !== undefined) throw this.failure;
  }
}

// The tool refuses an edit whose file changed under it (the page wrote at the
// same moment): it is sent again, as an agent would.
async function writeOnce(root: string, args: string[]): Promise<void> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await cli(root, args, SCRIBE);
      return;
    } catch (error) {
      if (!(error instanceof CliError) || !error.stderr.includes('"conflict"') || attempt >= 5) throw error;
    }
  }
}

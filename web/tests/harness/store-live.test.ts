// The application store on the real command layer, from Node: the project's
// events as the engine emits them for edits made with the command line tool,
// a lost event repaired by one rebuild, and events that stay live after a
// theme change restarted the project's engine.
import { connectHost } from "../../src/host/bridge";
import * as commands from "../../src/host/commands";
import type { IndexedRow, StreamEnvelope } from "../../src/model/records";
import { createAppStore, type AppStore } from "../../src/store/app-store";
import { followGapRepair } from "../../src/store/gap-repair";
import { markShortText } from "../../src/store/marks";
import { followProjectEvents } from "../../src/store/project-events";
import { followEngineRestarts } from "../../src/store/rebase";
import { cli, type Actor } from "./cli";
import { createNodeHost, type NodeHost } from "./node-host";
import { TestHost, type SeededProject } from "./test-host";

// The watcher notices a file change after its settling time; a loaded
// machine stretches that.
const ARRIVAL = { timeout: 30000, interval: 25 };

let host: TestHost;
let nodeHost: NodeHost;
let store: AppStore;
let seeded: SeededProject;
const stops: Array<() => unknown> = [];

beforeAll(async () => {
  host = await TestHost.start();
  nodeHost = await createNodeHost(host);
  connectHost(nodeHost);
  store = createAppStore();
  stops.push(await followProjectEvents(store), followGapRepair(store), followEngineRestarts(store));
  seeded = await host.seed({ name: "Live", key: "LIVE", tickets: 4 });
  store.getState().setProjects(await commands.listProjects());
});

afterAll(async () => {
  for (const stop of stops.splice(0).reverse()) await stop();
  connectHost(undefined);
  await nodeHost?.close();
  await host?.stop();
});

/** Opens the project as the shell does: nothing of before stays, the snapshot is its start. */
async function openSeeded(): Promise<void> {
  const state = store.getState();
  state.setActiveProjectId(seeded.project.id);
  state.setLoading(true);
  state.applySnapshot(await commands.openProject(seeded.project.id));
  store.getState().setLoading(false);
}

const folder = () => seeded.project.rootPath;
const titleOf = (key: string) =>
  (store.getState().tickets.find((row) => row.key === key) as IndexedRow | undefined)?.title;

async function retitle(key: string, title: string, actor?: Actor): Promise<void> {
  await cli(folder(), ["ticket", "edit", key, "--title", title], actor);
}

async function arrives(key: string, title: string): Promise<void> {
  await expect.poll(() => titleOf(key), ARRIVAL).toBe(title);
}

interface ListedTicket {
  key: string;
  title: string;
  status: string;
}

/** The rows as the files hold them, read by the command line tool. */
async function onDisk(): Promise<Array<{ key: string; title: string; status: string }>> {
  const listed = await cli<ListedTicket[] | { tickets: ListedTicket[] }>(folder(), ["ticket", "list"]);
  const tickets = Array.isArray(listed) ? listed : listed.tickets;
  return tickets
    .map(({ key, title, status }) => ({ key, title, status }))
    .sort((a, b) => a.key.localeCompare(b.key, undefined, { numeric: true }));
}

function inStore(): Array<{ key: string; title: string; status: string }> {
  return store
    .getState()
    .tickets.filter((row): row is IndexedRow => row.state === "indexed")
    .map(({ key, title, status }) => ({ key, title, status }));
}

async function rebuildCalls(): Promise<unknown[]> {
  return (await host.calls()).filter((call) => call.command === "rebuild_index").map((call) => call.arguments);
}

describe("outside edits reach the store as marks", () => {
  beforeAll(openSeeded);

  it.each([
    {
      who: "an agent with a name",
      actor: { agentId: "agent-7f3", agentName: "Build agent" },
      type: "agent",
      label: "Build agent",
      text: "❯ updated by Build agent",
    },
    {
      who: "an agent with only an id",
      actor: { agentId: "agent-7f3" },
      type: "agent",
      label: "agent-7f3",
      text: "❯ updated by agent-7f3",
    },
    { who: "a person", actor: undefined, type: "human", label: "a person", text: "• changed on disk" },
  ])("names $who", async ({ actor, type, label, text }) => {
    const key = seeded.keys[0]!;
    const title = `Retitled by ${label}`;
    await retitle(key, title, actor);
    await arrives(key, title);
    const mark = store.getState().externalMarks.get(key);
    expect(mark).toMatchObject({ actorType: type, actorLabel: label });
    const lastEvent = store.getState().lastEvent as StreamEnvelope;
    expect(lastEvent.event.type).toBe("ticketChanged");
    expect(markShortText(mark!, mark!.at)).toMatch(new RegExp(`^${text} · .+ · via file edit$`));
  });
});

describe("a lost event", () => {
  beforeAll(openSeeded);

  it("is repaired by exactly one resume rebuild, which leaves the rows the files hold", async () => {
    const [, lost, later] = seeded.keys as [string, string, string];
    await host.clearCalls();
    await host.events("hold");
    await retitle(lost, "Changed while the event was lost");
    await expect.poll(async () => (await host.events("hold")).held, ARRIVAL).toBeGreaterThanOrEqual(1);
    // Until the engine has said all it has to say of that write: an event
    // still on its way would arrive after the drop and be a second gap.
    let held = -1;
    await expect
      .poll(
        async () => {
          const now = (await host.events("hold")).held;
          const settled = now === held;
          held = now;
          return settled;
        },
        { ...ARRIVAL, interval: 500 },
      )
      .toBe(true);
    await host.events("drop");
    expect(titleOf(lost)).not.toBe("Changed while the event was lost");

    // The next event is ahead of the last one applied: the store sees the gap.
    await retitle(later, "Changed after the loss");
    await expect.poll(async () => (await rebuildCalls()).length, ARRIVAL).toBe(1);
    await expect.poll(() => store.getState().reconciling || store.getState().loading, ARRIVAL).toBe(false);
    expect(store.getState().error).toBeUndefined();
    expect(inStore()).toEqual(await onDisk());
    expect(titleOf(lost)).toBe("Changed while the event was lost");

    // Live again, and the repair was not asked twice.
    await retitle(later, "Live after the repair");
    await arrives(later, "Live after the repair");
    expect(await rebuildCalls()).toEqual([{ projectId: seeded.project.id, reason: "resume" }]);
  });
});

describe("a theme change", () => {
  beforeAll(openSeeded);

  it("restarts the numbering of the events, and the next outside edit still arrives live", async () => {
    const key = seeded.keys[3]!;
    await retitle(key, "Before the theme change");
    await arrives(key, "Before the theme change");
    const before = store.getState().lastSequence;
    expect(before).toBeGreaterThan(0);

    const project = await commands.updateProjectTheme(seeded.project.id, "plum");
    expect(project.theme).toBe("plum");
    await expect.poll(() => store.getState().holds, ARRIVAL).toBe(0);
    // The rows stayed on screen through the restart.
    expect(titleOf(key)).toBe("Before the theme change");

    await retitle(key, "After the theme change", { agentId: "agent-7f3", agentName: "Build agent" });
    await arrives(key, "After the theme change");
    const applied = store.getState().lastEvent as StreamEnvelope;
    expect(applied.sequence).toBeLessThanOrEqual(before);
    expect(store.getState().externalMarks.get(key)).toMatchObject({ actorType: "agent", actorLabel: "Build agent" });
    expect(inStore()).toEqual(await onDisk());
  });
});

import type { Appearance } from "../model/themes";
import {
  LEGACY_KEYS,
  Preferences,
  readPreferencesDocument,
  writtenDocument,
  type LegacyStorage,
  type PreferencesDocument,
} from "./preferences";

const DATE = "2026-03-02T10:00:00.000Z";

describe("reading the stored document", () => {
  it.each([
    ["panelWidth", 659, undefined],
    ["panelWidth", 660, 660],
    ["panelWidth", 4000, 4000],
    ["panelWidth", 4001, undefined],
    ["panelWidth", Number.POSITIVE_INFINITY, undefined],
    ["panelWidth", "800", undefined],
    ["zoom", 0, undefined],
    ["zoom", 12.5, undefined],
    ["zoom", 1000, 1000],
    ["zoom", 1001, undefined],
    ["zoom", 90, 90],
    ["stars", { count: 41.9, fetchedAt: DATE }, { count: 41, fetchedAt: DATE }],
    ["stars", { count: -1, fetchedAt: DATE }, undefined],
    ["stars", { count: 3, fetchedAt: "yesterday-ish" }, undefined],
    ["stars", [3, DATE], undefined],
    ["updates", { automatic: true }, undefined],
    ["updates", { automatic: false, extra: 1 }, { automatic: false }],
    ["updates", { automatic: true, lastCheckedAt: DATE }, { lastCheckedAt: DATE }],
    ["updates", { lastCheckedAt: "not a date" }, undefined],
    ["updates", [{ automatic: false }], undefined],
    ["appearance", "dark", "dark"],
    ["appearance", "sepia", undefined],
    ["activeProjectId", "", undefined],
    ["activeProjectId", "p-1", "p-1"],
    ["commandLinePrompted", true, true],
    ["commandLinePrompted", false, undefined],
  ])("takes %s %j as %j, and keeps the rest", (key, value, kept) => {
    const document = readPreferencesDocument({ [key]: value, zoom: key === "zoom" ? value : 110, colour: "red" });
    expect((document as unknown as Record<string, unknown>)[key]).toEqual(kept);
    if (key !== "zoom") expect(document.zoom).toBe(110);
    expect("colour" in document).toBe(false);
  });

  it("drops bad values key by key, as the example document of three faults shows", () => {
    const document = readPreferencesDocument({
      panelWidth: 4001,
      zoom: 12.5,
      updates: { automatic: true },
      appearance: "light",
      stars: { count: 12, fetchedAt: DATE },
    });
    expect(document).toEqual({ projectWorkspaces: {}, appearance: "light", stars: { count: 12, fetchedAt: DATE } });
  });

  it("keeps the workspaces that hold something valid, with what is valid of them", () => {
    // As the program hands it over: parsed JSON, where "__proto__" is a key like any other.
    const document = readPreferencesDocument(
      JSON.parse(`{"projectWorkspaces": {
        "a": {"view": "list", "ordering": "alpha", "filterQuery": "label:ux"},
        "b": {"view": "grid"},
        "c": "board",
        "d": ["list"],
        "e": {"ordering": "manual"},
        "__proto__": {"view": "list"}
      }}`),
    );
    expect(document.projectWorkspaces).toEqual({
      a: { view: "list", filterQuery: "label:ux" },
      e: { ordering: "manual" },
      ["__proto__"]: { view: "list" },
    });
    expect(Object.getPrototypeOf(document.projectWorkspaces)).toBe(Object.prototype);
  });

  it.each([null, "text", 5, [{ zoom: 90 }]])("reads %j as the empty document", (value) => {
    expect(readPreferencesDocument(value)).toEqual({ projectWorkspaces: {} });
  });
  it("reads a list in place of the workspaces as none", () => {
    expect(readPreferencesDocument({ projectWorkspaces: [{ view: "list" }] })).toEqual({ projectWorkspaces: {} });
  });
});

describe("the written form", () => {
  it("puts projectWorkspaces first, then the keys that are set, in their order", () => {
    const document: PreferencesDocument = {
      zoom: 110,
      stars: { fetchedAt: DATE, count: 3 },
      updates: { lastCheckedAt: DATE, automatic: false },
      panelWidth: 900,
      commandLinePrompted: true,
      activeProjectId: "p-1",
      appearance: "dark",
      projectWorkspaces: { a: { filterQuery: "x", view: "list" } },
    };
    expect(JSON.stringify(writtenDocument(document))).toBe(
      '{"projectWorkspaces":{"a":{"view":"list","filterQuery":"x"}},"appearance":"dark","activeProjectId":"p-1",' +
        '"commandLinePrompted":true,"panelWidth":900,"updates":{"automatic":false,"lastCheckedAt":"2026-03-02T10:00:00.000Z"},' +
        '"stars":{"count":3,"fetchedAt":"2026-03-02T10:00:00.000Z"},"zoom":110}',
    );
    expect(JSON.stringify(writtenDocument({ projectWorkspaces: {} }))).toBe('{"projectWorkspaces":{}}');
  });
});

// A program that answers writes when the test says so.
class Program {
  stored: unknown = {};
  readFails = false;
  writes: PreferencesDocument[] = [];
  private answers: ((ok: boolean) => void)[] = [];
  autoAnswer: boolean | undefined = true;
  appearances: Appearance[] = [];

  deps(storage?: LegacyStorage) {
    return {
      read: async () => {
        if (this.readFails) throw { code: "io", message: "unreadable", recoverable: true };
        return this.stored;
      },
      write: (document: PreferencesDocument) => {
        this.writes.push(document);
        if (this.autoAnswer !== undefined) return this.autoAnswer ? Promise.resolve(null) : Promise.reject("refused");
        return new Promise((resolve, reject) => this.answers.push((ok) => (ok ? resolve(null) : reject("refused"))));
      },
      storage: () => storage,
      onAppearance: (appearance: Appearance) => this.appearances.push(appearance),
      now: () => Date.parse(DATE),
    };
  }

  answer(ok: boolean): Promise<void> {
    this.answers.shift()?.(ok);
    return new Promise((resolve) => setTimeout(resolve, 0));
  }
}

class MemoryStorage implements LegacyStorage {
  removed: string[] = [];
  constructor(private readonly items: Record<string, string>) {}
  getItem(key: string) {
    return this.items[key] ?? null;
  }
  removeItem(key: string) {
    this.removed.push(key);
    delete this.items[key];
  }
}

describe("the preferences operations", () => {
  async function loaded(stored: unknown = { projectWorkspaces: {}, zoom: 110 }) {
    const program = new Program();
    program.stored = stored;
    const preferences = new Preferences(program.deps());
    await preferences.load();
    return { program, preferences };
  }

  it.each<[string, (p: Preferences) => unknown, unknown]>([
    ["appearance the same", (p) => p.setAppearance("dark"), { appearance: "dark" }],
    ["appearance system while none is stored", (p) => p.setAppearance("system"), {}],
    ["panel width 800 while none is stored", (p) => p.setPanelWidth(800), {}],
    ["panel width the same", (p) => p.setPanelWidth(900), { panelWidth: 900 }],
    ["zoom 100 while none is stored", (p) => p.setZoom(100), {}],
    ["zoom the same", (p) => p.setZoom(120), { zoom: 120 }],
    ["the same active project", (p) => p.setActiveProjectId("p-1"), { activeProjectId: "p-1" }],
    ["the command line answered again", (p) => p.setCommandLinePrompted(), { commandLinePrompted: true }],
    ["not answered, and never was", (p) => p.setCommandLinePrompted(false), {}],
    ["automatic updates on again", (p) => p.setAutomaticUpdates(true), {}],
    [
      "equal workspaces",
      (p) => p.setProjectWorkspaces({ a: { view: "list" } }),
      { projectWorkspaces: { a: { view: "list" } } },
    ],
  ])("write nothing for %s", async (_name, operation, stored) => {
    const { program, preferences } = await loaded(stored);
    expect(operation(preferences)).toBeUndefined();
    expect(program.writes).toEqual([]);
  });

  it.each<[string, (p: Preferences) => unknown, unknown, PreferencesDocument]>([
    [
      "appearance system over dark",
      (p) => p.setAppearance("system"),
      { appearance: "dark" },
      { projectWorkspaces: {}, appearance: "system" },
    ],
    ["zoom 100 over 120", (p) => p.setZoom(100), { zoom: 120 }, { projectWorkspaces: {} }],
    ["zoom 90", (p) => p.setZoom(90), {}, { projectWorkspaces: {}, zoom: 90 }],
    [
      "the command line not answered",
      (p) => p.setCommandLinePrompted(false),
      { commandLinePrompted: true, zoom: 90 },
      { projectWorkspaces: {}, zoom: 90 },
    ],
    [
      "automatic updates off",
      (p) => p.setAutomaticUpdates(false),
      {},
      { projectWorkspaces: {}, updates: { automatic: false } },
    ],
    [
      "automatic updates on, the last check kept",
      (p) => p.setAutomaticUpdates(true),
      { updates: { automatic: false, lastCheckedAt: DATE } },
      { projectWorkspaces: {}, updates: { lastCheckedAt: DATE } },
    ],
    [
      "automatic updates on, nothing left",
      (p) => p.setAutomaticUpdates(true),
      { updates: { automatic: false } },
      { projectWorkspaces: {} },
    ],
    [
      "the last check, now",
      (p) => p.setLastCheckedAt(),
      {},
      { projectWorkspaces: {}, updates: { lastCheckedAt: DATE } },
    ],
    ["the star count", (p) => p.setStars(7), {}, { projectWorkspaces: {}, stars: { count: 7, fetchedAt: DATE } }],
    [
      "no active project",
      (p) => p.setActiveProjectId(undefined),
      { activeProjectId: "p-1" },
      { projectWorkspaces: {} },
    ],
  ])("write the whole document for %s", async (_name, operation, stored, written) => {
    const { program, preferences } = await loaded(stored);
    await operation(preferences);
    expect(program.writes).toEqual([written]);
  });

  it("read the defaults for what is not stored", async () => {
    const { preferences } = await loaded({});
    expect([preferences.appearance, preferences.panelWidth, preferences.zoom, preferences.automaticUpdates]).toEqual([
      "system",
      800,
      100,
      true,
    ]);
    expect(preferences.workspace("p-9")).toEqual({ view: "board", ordering: "priority", filterQuery: "" });
  });

  it("write once more, with the latest document, however many changes come during a write", async () => {
    const { program, preferences } = await loaded({});
    program.autoAnswer = undefined;
    preferences.setZoom(110);
    preferences.setZoom(120);
    preferences.setPanelWidth(900);
    preferences.setAppearance("dark");
    expect(program.writes).toHaveLength(1);
    await program.answer(true);
    expect(program.writes).toEqual([
      { projectWorkspaces: {}, zoom: 110 },
      { projectWorkspaces: {}, appearance: "dark", panelWidth: 900, zoom: 120 },
    ]);
    await program.answer(true);
    expect(program.writes).toHaveLength(2);
  });

  it("drop a failed write silently and write the whole document with the next change", async () => {
    const { program, preferences } = await loaded({});
    program.autoAnswer = undefined;
    const first = preferences.setZoom(110);
    await program.answer(false);
    await expect(first).resolves.toBe(false);
    expect(preferences.zoom).toBe(110);
    const second = preferences.setPanelWidth(900);
    await program.answer(true);
    await expect(second).resolves.toBe(true);
    expect(program.writes[1]).toEqual({ projectWorkspaces: {}, panelWidth: 900, zoom: 110 });
  });

  it("tell the stored appearance at load", async () => {
    const { program } = await loaded({ appearance: "dark" });
    expect(program.appearances).toEqual(["dark"]);
  });
});

describe("the move from local storage", () => {
  const legacy = () =>
    new MemoryStorage({
      [LEGACY_KEYS.appearance]: "light",
      [LEGACY_KEYS.activeProject]: "p-1",
      [LEGACY_KEYS.projectWorkspaces]: JSON.stringify({
        "p-1": { view: "list", ordering: "due" },
        "p-2": { view: "list" },
      }),
      [LEGACY_KEYS.boardOrdering]: JSON.stringify({
        "p-1": "manual",
        "p-2": "manual",
        "p-3": "due",
        "p-4": "sideways",
      }),
    });

  async function migrate(
    stored: unknown,
    storage: LegacyStorage | undefined,
    { readFails = false, writeOk = true } = {},
  ) {
    const program = new Program();
    program.stored = stored;
    program.readFails = readFails;
    program.autoAnswer = writeOk;
    const preferences = new Preferences(program.deps(storage));
    await preferences.load();
    return { program, preferences };
  }

  it("fills an empty document from the four keys, a workspace's own ordering first, and then removes them", async () => {
    const storage = legacy();
    const { program, preferences } = await migrate({}, storage);
    const expected = {
      projectWorkspaces: {
        "p-1": { view: "list", ordering: "due" },
        "p-2": { view: "list", ordering: "manual" },
        "p-3": { ordering: "due" },
      },
      appearance: "light",
      activeProjectId: "p-1",
    };
    expect(program.writes).toEqual([expected]);
    expect(preferences.current).toEqual(expected);
    expect(program.appearances).toEqual(["light"]);
    expect(storage.removed.sort()).toEqual(Object.values(LEGACY_KEYS).sort());
  });

  it.each([
    ["a stored document that is not empty", { zoom: 90 }, false],
    ["a read that failed, counted as nothing stored", undefined, true],
  ])("runs only into an empty document: %s", async (_name, stored, runs) => {
    const storage = legacy();
    const { program } = await migrate(stored, storage, { readFails: stored === undefined });
    expect(program.writes.length).toBe(runs ? 1 : 0);
    expect(storage.removed.length).toBe(runs ? 4 : 0);
  });

  it("keeps the keys when the write fails", async () => {
    const storage = legacy();
    const { preferences } = await migrate({}, storage, { writeOk: false });
    expect(preferences.appearance).toBe("light");
    expect(storage.removed).toEqual([]);
  });

  it("counts empty texts, unreadable JSON and an unreachable storage as nothing", async () => {
    const storage = new MemoryStorage({
      [LEGACY_KEYS.appearance]: "",
      [LEGACY_KEYS.projectWorkspaces]: "{not json",
      [LEGACY_KEYS.boardOrdering]: "[]",
    });
    const { program } = await migrate({}, storage);
    expect(program.writes).toEqual([]);
    const unreachable = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      removeItem: () => {},
    };
    expect((await migrate({}, unreachable)).program.writes).toEqual([]);
  });
});

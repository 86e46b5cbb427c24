// @vitest-environment jsdom
// The creation forms with the pieces the shell really gives them: files
// dropped, pasted or chosen before the ticket exists are held in order (the
// ones over the limit refused in the upload list), nothing goes into the
// text, and the full panel's toolbar formats the draft and asks the native
// dialog for the key the ticket will most likely get.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { userEvent } from "@testing-library/user-event";
import { connectHost } from "../host/bridge";
import type { PendingFile } from "../host/commands";
import { CreatePanel, type CreatePanelProps } from "../features/create/create-panel";
import { QuickCreate, type QuickCreateProps } from "../features/create/quick-create";
import { emptyDraft, type NewTicket } from "../features/create/request";
import { StrictFakeHost } from "../testing/fake-host";
import { propertiesConfig } from "../testing/rows";
import { CREATE_PIECES } from "./create-pieces";

afterEach(() => {
  cleanup();
  connectHost(undefined);
});

const file = (name: string, size: number) => {
  const made = new File(["x"], name);
  Object.defineProperty(made, "size", { value: size });
  return made;
};

const drop = (target: HTMLElement, files: File[]) =>
  fireEvent.drop(target, { dataTransfer: { types: ["Files"], files } });

const heldNames = (held: readonly PendingFile[]) =>
  held.map((entry) => (entry.kind === "bytes" ? entry.file.name : entry.chosen.name));

const TOO_LARGE = "big.mov is 12.0 MB. Attachments can be up to 10 MB.";
const TOO_LARGE_HINT = "Trim or compress it, or put it somewhere else and link to it.";

function quickCreate(overrides: Partial<QuickCreateProps> = {}) {
  const created: { request: NewTicket; held: PendingFile[] }[] = [];
  render(
    <QuickCreate
      projectName="Tarnwick"
      projectTheme="indigo"
      provisionalKey="TW-42"
      labels={{}}
      properties={propertiesConfig()}
      today={0}
      pieces={CREATE_PIECES}
      initial={emptyDraft({})}
      onCancel={vi.fn()}
      onCreate={(request, { held }) => created.push({ request, held })}
      onOpenFull={vi.fn()}
      {...overrides}
    />,
  );
  return { created, user: userEvent.setup() };
}

function createPanel(overrides: Partial<CreatePanelProps> = {}) {
  const created: { request: NewTicket; held: PendingFile[] }[] = [];
  render(
    <CreatePanel
      provisionalKey="TW-42"
      labels={{}}
      properties={propertiesConfig()}
      today={0}
      pieces={CREATE_PIECES}
      initial={emptyDraft({})}
      panelWidth={undefined}
      onPanelWidth={vi.fn()}
      onCancel={vi.fn()}
      onCreate={(request, held) => created.push({ request, held })}
      {...overrides}
    />,
  );
  return { created, user: userEvent.setup() };
}

describe("quick create's description", () => {
  it("refuses a 12 MB file in the upload list and holds the small ones in the order they came", async () => {
    const { created, user } = quickCreate();
    const description = screen.getByRole("textbox", { name: "Description" });
    drop(description, [file("big.mov", 12_000_000), file("note.txt", 1_000)]);

    const list = document.querySelector(".attach-status") as HTMLElement;
    const refused = within(list).getByText(TOO_LARGE).closest(".attach-row.refused") as HTMLElement;
    expect(within(refused).getByText(TOO_LARGE_HINT)).toBeTruthy();
    const held = document.querySelector(".held-files") as HTMLElement;
    expect(within(held).getByText("Attached when the ticket is created:")).toBeTruthy();
    expect(within(held).getByText("note.txt").textContent).toBe("note.txt1 KB✕");

    await user.click(within(refused).getByRole("button", { name: "Dismiss" }));
    expect(list.hidden).toBe(true);
    expect(document.activeElement).toBe(description);

    fireEvent.paste(description, { clipboardData: { files: [file("shot.png", 2_000)] } });
    fireEvent.paste(description, { clipboardData: { files: [file("stray.txt", 10)] } });
    await user.click(screen.getByRole("button", { name: "Don’t attach stray.txt" }));
    expect(description).toHaveProperty("value", "");

    await user.type(screen.getByRole("textbox", { name: "Title" }), "With files{Enter}");
    expect(heldNames(created[0]!.held)).toEqual(["note.txt", "shot.png"]);
  });

  it("takes no files before the key is known", () => {
    quickCreate({ provisionalKey: undefined });
    drop(screen.getByRole("textbox", { name: "Description" }), [file("note.txt", 1_000), file("big.mov", 12_000_000)]);
    expect(document.querySelector(".held-files")).toBeNull();
    expect((document.querySelector(".attach-status") as HTMLElement).hidden).toBe(true);
  });
});

describe("the full panel's description", () => {
  it("formats the draft from the toolbar and holds what is dropped without touching the text", async () => {
    const { created, user } = createPanel();
    const description = screen.getByRole("textbox", { name: "Description" });
    expect(description.getAttribute("placeholder")).toBe("What should happen? Agents read this before they start.");
    await user.type(description, "urgent");
    (description as HTMLTextAreaElement).setSelectionRange(0, 6);
    await user.click(within(screen.getByRole("toolbar", { name: "Formatting" })).getByRole("button", { name: "Bold" }));
    drop(description, [file("big.mov", 12_000_000), file("note.txt", 1_000)]);
    expect(screen.getByText(TOO_LARGE)).toBeTruthy();
    expect(description).toHaveProperty("value", "**urgent**");

    await user.type(screen.getByRole("textbox", { name: "Title" }), "Formatted");
    await user.click(screen.getByRole("button", { name: /^Create ticket/ }));
    expect(created[0]?.request.description).toBe("**urgent**");
    expect(heldNames(created[0]!.held)).toEqual(["note.txt"]);
  });

  it("asks the native dialog for the provisional key and holds what was chosen", async () => {
    const host = new StrictFakeHost().on("choose_files_to_attach", () => [
      { token: "t1", name: "plan.pdf", size: 4_000 },
      { token: "t2", name: "huge.iso", size: 12_000_000 },
    ]);
    connectHost(host);
    const { created, user } = createPanel();
    await user.click(screen.getByRole("button", { name: "Attach files" }));
    await host.idle();
    expect(host.callsOf("choose_files_to_attach").map((call) => call.args)).toEqual([{ ticketKey: "TW-42" }]);
    expect(await screen.findByRole("button", { name: "Don’t attach plan.pdf" })).toBeTruthy();
    expect(screen.getByText("huge.iso is 12.0 MB. Attachments can be up to 10 MB.")).toBeTruthy();

    await user.type(screen.getByRole("textbox", { name: "Title" }), "Chosen");
    await user.keyboard("{Control>}{Enter}{/Control}");
    expect(created[0]?.held).toEqual([{ kind: "chosen", chosen: { token: "t1", name: "plan.pdf", size: 4_000 } }]);
  });

  it("has no attach button before the key is known", () => {
    createPanel({ provisionalKey: undefined });
    expect(screen.getByRole("toolbar", { name: "Formatting" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Attach files" })).toBeNull();
  });
});

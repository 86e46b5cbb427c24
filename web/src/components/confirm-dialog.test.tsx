// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { ConfirmDialog, RemoveProjectDialog, type ConfirmDialogProps } from "./confirm-dialog";

type Options = Partial<Omit<ConfirmDialogProps, "onConfirm" | "onCancel" | "title">>;

/** An opener and, while open, the dialog; records what the dialog answered. */
function Harness({ options = {}, onAnswer = () => {} }: { options?: Options; onAnswer?: (answer: string) => void }) {
  const [open, setOpen] = useState(false);
  const close = (answer: string) => {
    onAnswer(answer);
    setOpen(false);
  };
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      {open && (
        <ConfirmDialog
          title="Discard the draft?"
          confirmLabel="Discard"
          {...options}
          onConfirm={() => close("confirm")}
          onCancel={() => close("cancel")}
        >
          <p>
            It has <a href="#draft">three lines</a>. <input aria-label="Note" />
          </p>
        </ConfirmDialog>
      )}
    </>
  );
}

const focused = () => document.activeElement;
const button = (name: string) => screen.getByRole("button", { name });

async function openWith(options: Options = {}, onAnswer?: (answer: string) => void) {
  const user = userEvent.setup();
  render(<Harness options={options} onAnswer={onAnswer} />);
  await user.click(button("Open"));
  return user;
}

describe("ConfirmDialog", () => {
  it("is a modal dialog named by its title, focused on Cancel, with the danger tone by default", async () => {
    await openWith();
    const dialog = screen.getByRole("dialog", { name: "Discard the draft?" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.parentElement?.className).toBe("modal-scrim");
    expect(focused()).toBe(button("Cancel"));
    expect(button("Discard").className).toBe("danger");
    expect(button("Cancel").className).toBe("secondary");
  });

  it("cycles Tab and Shift+Tab through its enabled buttons only", async () => {
    const user = await openWith({ cancelLabel: "Keep", tone: "primary" });
    await user.tab();
    expect(focused()).toBe(button("Discard"));
    await user.tab();
    expect(focused()).toBe(button("Keep"));
    await user.tab({ shift: true });
    expect(focused()).toBe(button("Discard"));
    expect(button("Discard").className).toBe("primary");
  });

  it("leaves a disabled confirm button out of the cycle", async () => {
    const user = await openWith({ confirmDisabled: true });
    await user.tab();
    expect(focused()).toBe(button("Cancel"));
  });

  it("cancels on Escape and on a press of the scrim itself, and gives the focus back", async () => {
    const onAnswer = vi.fn();
    const user = await openWith({}, onAnswer);
    await user.click(screen.getByRole("dialog"));
    expect(onAnswer).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(onAnswer).toHaveBeenCalledWith("cancel");
    expect(focused()).toBe(button("Open"));

    await user.click(button("Open"));
    await user.click(document.querySelector(".modal-scrim") as HTMLElement);
    expect(onAnswer).toHaveBeenLastCalledWith("cancel");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("does not cancel when a press that began in the dialog ends on the scrim", async () => {
    const onAnswer = vi.fn();
    await openWith({}, onAnswer);
    const scrim = document.querySelector(".modal-scrim") as HTMLElement;
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.click(scrim);
    expect(onAnswer).not.toHaveBeenCalled();
  });

  it("with cancelling disabled, Escape does nothing and reaches nothing beneath", async () => {
    const onAnswer = vi.fn();
    const beneath = vi.fn();
    document.addEventListener("keydown", beneath);
    const user = await openWith({ cancelDisabled: true }, onAnswer);
    await user.keyboard("{Escape}");
    await user.click(document.querySelector(".modal-scrim") as HTMLElement);
    document.removeEventListener("keydown", beneath);
    expect(onAnswer).not.toHaveBeenCalled();
    expect(beneath).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeTruthy();
  });

  it("without Cancel starts on the confirm button", async () => {
    const user = await openWith({ cancelLabel: null });
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(focused()).toBe(button("Discard"));
    await user.tab();
    expect(focused()).toBe(button("Discard"));
  });

  it("offers the confirm button when confirming becomes possible while the focus is outside", async () => {
    const { rerender } = render(
      <>
        <input aria-label="Outside" />
        <ConfirmDialog
          title="Create it here?"
          confirmLabel="Create"
          confirmDisabled
          onConfirm={() => {}}
          onCancel={() => {}}
        />
      </>,
    );
    act(() => screen.getByRole("textbox", { name: "Outside" }).focus());
    rerender(
      <>
        <input aria-label="Outside" />
        <ConfirmDialog title="Create it here?" confirmLabel="Create" onConfirm={() => {}} onCancel={() => {}} />
      </>,
    );
    expect(focused()).toBe(button("Create"));
  });

  it("takes Tab and Escape pressed while the focus was left outside it", async () => {
    const onCancel = vi.fn();
    render(
      <>
        <input aria-label="Outside" />
        <ConfirmDialog title="Sure?" confirmLabel="Yes" onConfirm={() => {}} onCancel={onCancel} />
      </>,
    );
    const user = userEvent.setup();
    act(() => screen.getByRole("textbox", { name: "Outside" }).focus());
    await user.tab();
    expect(focused()).toBe(button("Cancel"));
    act(() => screen.getByRole("textbox", { name: "Outside" }).focus());
    await user.keyboard("{Escape}");
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

describe("RemoveProjectDialog", () => {
  it("asks with the project's name and says the folder stays", () => {
    render(<RemoveProjectDialog name="Atlas" rootPath="/home/ada/atlas" onConfirm={() => {}} onCancel={() => {}} />);
    const dialog = screen.getByRole("dialog", { name: "Remove “Atlas” from Tarnwick?" });
    expect(dialog.querySelector(".confirm-body")?.textContent).toBe(
      "The folder /home/ada/atlas and every ticket file in it stay on disk, untouched. You can open it again anytime.",
    );
    expect(dialog.querySelector("code")?.textContent).toBe("/home/ada/atlas");
    expect(dialog.querySelector("strong")?.textContent).toBe("stay on disk, untouched");
    expect(button("Remove from app").className).toBe("danger");
  });
});

// The page with no project open: the greeting and the two ways in. A folder
// picked without a project in it turns the panel into the new-project form.
import { useState } from "react";
import type { ProjectReference } from "../../model/records";
import { CreateProjectForm } from "./create-project-form";
import { CREATE_DIALOG, createProjectIn, OPEN_DIALOG, pickProjectFolder } from "./flows";

export interface WelcomeScreenProps {
  projects: readonly ProjectReference[];
  homeDir: string | undefined;
  openProject: (projectId: string) => void;
}

export function WelcomeScreen(props: WelcomeScreenProps) {
  void props;
  const [folder, setFolder] = useState<string | undefined>(undefined);
  const pick = async (title: typeof CREATE_DIALOG | typeof OPEN_DIALOG) => {
    const chosen = await pickProjectFolder(title);
    if (chosen !== undefined) setFolder(chosen);
  };

  if (folder !== undefined) {
    return (
      <section className="welcome-screen" aria-labelledby="welcome-heading">
        <h1 id="welcome-heading">New project</h1>
        <CreateProjectForm
          folder={folder}
          submitLabel="Create project"
          backLabel="Back"
          onSubmit={(form) => createProjectIn(folder, form)}
          onBack={() => setFolder(undefined)}
        />
      </section>
    );
  }
  return (
    <section className="welcome-screen" aria-labelledby="welcome-heading">
      <ProductMark />
      <h1 id="welcome-heading">Plan with your agents.</h1>
      <p>
        Tickets live as plain files in a folder you choose — ideally inside your repo. Humans plan, agents execute, and
        both write to the same record.
      </p>
      <div className="welcome-actions">
        <button type="button" className="primary" onClick={() => void pick(CREATE_DIALOG)}>
          Create a project
        </button>
        <button type="button" className="secondary" onClick={() => void pick(OPEN_DIALOG)}>
          Open a folder
        </button>
      </div>
      <p className="welcome-note">no account · no cloud · your files, on your disk</p>
    </section>
  );
}

/** Two cards on a line, one for each kind of writer. */
function ProductMark() {
  return (
    <svg className="product-mark" width="52" height="52" viewBox="0 0 52 52" role="img" aria-label="Tarnwick">
      <rect className="product-mark-back" x="1" y="1" width="50" height="50" rx="12" />
      <rect className="product-mark-human" x="11" y="13" width="18" height="26" rx="4" />
      <rect className="product-mark-agent" x="24" y="19" width="18" height="20" rx="4" />
    </svg>
  );
}

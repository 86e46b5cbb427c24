// The welcome screen, for a page with no project open. Stand-in: the
// greeting and the two ways in.
import type { ProjectReference } from "../../model/records";
import { pickProjectFolder } from "./project-flows";

export interface WelcomeScreenProps {
  projects: readonly ProjectReference[];
  homeDir: string | undefined;
  openProject: (projectId: string) => void;
}

export function WelcomeScreen(props: WelcomeScreenProps) {
  void props;
  return (
    <section className="standin-welcome" aria-labelledby="welcome-heading">
      <h1 id="welcome-heading">Plan with your agents.</h1>
      <p>
        Tickets live as plain files in a folder you choose — ideally inside your repo. Humans plan, agents execute, and
        both write to the same record.
      </p>
      <div className="standin-welcome-actions">
        <button type="button" className="primary" onClick={() => void pickProjectFolder("Create a Tarnwick project")}>
          Create a project
        </button>
        <button type="button" className="secondary" onClick={() => void pickProjectFolder("Open a Tarnwick project")}>
          Open a folder
        </button>
      </div>
      <p className="standin-note">no account · no cloud · your files, on your disk</p>
    </section>
  );
}

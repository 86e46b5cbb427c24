// The store's error above the main panel: its title, what failed and, when
// the error names a file, that path.
import { errorTitle, failurePath, failureText } from "../host/errors";
import type { AppError } from "../model/records";

export function ErrorBanner({ error }: { error: AppError }) {
  const path = failurePath(error);
  return (
    <div className="error-banner" role="alert">
      <strong className="error-banner-title">{errorTitle(error)}</strong>
      <p className="error-banner-text">{failureText(error)}</p>
      {path !== undefined && <code className="error-banner-path">{path}</code>}
    </div>
  );
}

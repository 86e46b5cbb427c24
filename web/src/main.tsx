import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./app/app";
import { ClientProviders } from "./app/providers";
import { startClient } from "./app/start";

const root = document.getElementById("root");
if (root) {
  void startClient().then(({ events }) => {
    createRoot(root).render(
      <StrictMode>
        <ClientProviders>
          <App events={events} />
        </ClientProviders>
      </StrictMode>,
    );
  });
}

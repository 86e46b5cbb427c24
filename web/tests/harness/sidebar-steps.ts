// Steps the sidebar, palette, settings and updates flows share: the
// project list and the preferences as the desktop program keeps them, the
// toasts, and the page's calls by name.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import type { LoggedCall, TestHost } from "./test-host";

export interface ListedProject {
  id: string;
  name: string;
  key: string;
  rootPath: string;
  starred: boolean;
  theme: string;
}

/** The project list in registry order, as `list_projects` answers it. */
export async function registry(host: TestHost): Promise<ListedProject[]> {
  const answer = await host.call("list_projects", "{}");
  if (answer.status !== 200) throw new Error(`list_projects answered ${answer.status}: ${answer.body}`);
  return JSON.parse(answer.body) as ListedProject[];
}

export async function registryNames(host: TestHost): Promise<string[]> {
  return (await registry(host)).map((project) => project.name);
}

/** The stored preferences document, or {} before anything was stored. */
export async function storedPreferences(host: TestHost): Promise<Record<string, unknown>> {
  const file = join((await host.info()).dataFolder, "device-preferences.json");
  if (!existsSync(file)) return {};
  return JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>;
}

/** Stores a preferences document through the page's own command, before a page reads it. */
export async function storePreferences(host: TestHost, document: Record<string, unknown>): Promise<void> {
  const answer = await host.call("write_preferences", JSON.stringify({ document }));
  if (answer.status !== 200) throw new Error(`write_preferences answered ${answer.status}: ${answer.body}`);
}

/** The calls of the given commands, in the order answered. */
export async function callsOf(host: TestHost, ...commands: string[]): Promise<LoggedCall[]> {
  return (await host.calls()).filter((call) => commands.includes(call.command));
}

/** The toast with exactly this message. */
export function toast(page: Page, message: string) {
  return page.locator(".toast", { has: page.locator(".toast-message", { hasText: exactly(message) }) });
}

export function exactly(text: string): RegExp {
  return new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);
}

/** The sidebar's list ("Starred" or "Local") and the project names it shows, in order. */
export function sidebarList(page: Page, heading: "Starred" | "Local") {
  return page.locator(".side-panel").getByRole("region", { name: heading, exact: true });
}

export async function listNames(page: Page, heading: "Starred" | "Local"): Promise<string[]> {
  return sidebarList(page, heading).locator(".project-name").allTextContents();
}

/** Waits until the sidebar shows this project as the open one. */
export async function projectOnScreen(page: Page, name: string): Promise<void> {
  await page.locator(".project-heading", { hasText: exactly(name) }).waitFor();
}

/** What has the focus: its accessible label or its text, for messages that say what went wrong. */
export function focusedLabel(page: Page): Promise<string> {
  return page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    if (active === null || active === document.body) return "";
    const labelled = active.getAttribute("aria-label");
    if (labelled !== null) return labelled;
    const label = (active as HTMLInputElement).labels?.[0]?.textContent?.trim();
    return label || active.textContent?.trim() || active.tagName;
  });
}

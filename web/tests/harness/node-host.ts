// A host object for code that runs in Node (Vitest) on the real command
// layer: the same shape as the desktop's, over the test host's protocol.
// Answers and pushed messages are handed on from a macrotask, and the
// messages sent before an answer reach the handlers before it.
import type { HostAnswer, HostBody, HostMessage, TarnwickHost } from "../../src/host/host-object";
import { MessageFeed, type TestHost } from "./test-host";

export interface NodeHost extends TarnwickHost {
  /** Stops reading pushed messages. */
  close(): Promise<void>;
}

export async function createNodeHost(
  testHost: TestHost,
  attachmentBase = "http://tarnwick-attachment.localhost/",
): Promise<NodeHost> {
  const { messages } = await testHost.newDocument();
  const feed = new MessageFeed(testHost);
  await feed.reach(messages);
  let handed = messages;
  const handlers = new Set<(message: HostMessage) => void>();
  const macrotask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

  let handing: Promise<void> = Promise.resolve();
  // Hands on everything received up to `count`, in order.
  const handOn = (count: number) => {
    handing = handing.then(async () => {
      await feed.reach(count);
      while (handed < count && handed < feed.received.length) {
        const message = feed.received[handed++]!;
        await macrotask();
        for (const handler of [...handlers]) {
          try {
            handler(message);
          } catch (error) {
            console.error(error);
          }
        }
      }
    });
    return handing;
  };
  let reading = true;
  const pump = (async () => {
    while (reading) {
      await feed.after(Math.max(handed, feed.received.length - 1));
      if (!reading) return;
      await handOn(feed.received.length);
    }
  })();

  return {
    async invoke(command: string, body?: HostBody, headers?: Record<string, string>): Promise<HostAnswer> {
      const answer = await testHost.call(command, body ?? "", headers);
      await handOn(answer.messagesBefore);
      await macrotask();
      return { status: answer.status, contentType: answer.contentType, body: answer.body };
    },
    onMessage(handler) {
      handlers.add(handler);
      return () => {
        handlers.delete(handler);
      };
    },
    attachmentBase,
    async close() {
      reading = false;
      await feed.stop();
      await pump;
    },
  };
}

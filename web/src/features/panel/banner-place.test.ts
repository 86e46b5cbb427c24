// Where the conflict banner goes, over the body as it is drawn: a view from
// 100 to 600, a banner 200 high, the rail's rows ending where each case says.
import { bannerPlace, railDiffers, type BannerPlace, type Span } from "./banner-place";
import { agentEdit, ticket } from "./test-details";

describe("the banner's place", () => {
  it.each<{ name: string; rowsEnd: number; looked?: Span[]; railChanged?: boolean; place: BannerPlace }>([
    { name: "room below the rail's rows", rowsEnd: 300, place: "rail" },
    { name: "the rows scrolled out above the view", rowsEnd: 40, place: "rail" },
    { name: "no room, nothing of the rail looked at", rowsEnd: 500, place: "rail" },
    {
      name: "no room, the pointer on a row it would cover",
      rowsEnd: 500,
      looked: [{ top: 450, bottom: 500 }],
      place: "foot",
    },
    { name: "no room, the focus on a row above it", rowsEnd: 500, looked: [{ top: 150, bottom: 200 }], place: "rail" },
    { name: "no room, the outside change to the rail", rowsEnd: 500, railChanged: true, place: "foot" },
    { name: "room, the outside change to the rail", rowsEnd: 300, railChanged: true, place: "rail" },
  ])("$name: $place", ({ rowsEnd, looked = [], railChanged = false, place }) => {
    expect(bannerPlace({ view: { top: 100, bottom: 600 }, rowsEnd, height: 200, looked, railChanged })).toBe(place);
  });

  it("counts a change to what the rail shows, not to the main column", () => {
    const before = ticket("TW-1a", { description: "Old" });
    expect(railDiffers(before, { ...before, status: "done" })).toBe(true);
    expect(railDiffers(before, { ...before, due: "2026-05-01" })).toBe(true);
    expect(
      railDiffers(before, { ...before, description: "New", activity: [agentEdit("2026-03-02T09:00:00.000Z")] }),
    ).toBe(false);
    expect(railDiffers(undefined, before)).toBe(false);
  });
});

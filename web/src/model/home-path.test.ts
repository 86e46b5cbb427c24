import { abbreviateHome } from "./home-path";

it.each([
  ["/home/ada", "/home/ada", "~"],
  ["/home/ada/code/atlas", "/home/ada", "~/code/atlas"],
  ["/home/ada/code", "/home/ada/", "~/code"],
  ["/home/adam/code", "/home/ada", "/home/adam/code"],
  ["/srv/atlas", undefined, "/srv/atlas"],
  ["/srv/atlas", "/", "/srv/atlas"],
])("%s under the home folder %s reads %s", (path, home, shown) => {
  expect(abbreviateHome(path, home)).toBe(shown);
});

// A ticket's history: the activity feed and the words for its changes.
export { ActivityFeed, type ActivityFeedProps } from "./activity-feed";

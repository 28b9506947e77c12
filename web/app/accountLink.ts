// What the auth store and the document store tell each other, wired once here so that neither
// imports the other: a sign-in connects the open cloud project to its live session; a sign-out
// keeps the open project as it is (nothing to tell).
import { onSignedIn } from '../account/authStore';
import { documentStore } from '../document/store';

onSignedIn((accessToken) => documentStore.getState().connectCurrentProject(accessToken));

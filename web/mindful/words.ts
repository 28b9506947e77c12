// The fixed word lists of thought capture: words that never become tokens, abbreviations whose dot
// does not end a sentence, and words the topic lexicon never takes from the service.

/** Abbreviations matched as whole words, in any letter case, before a dot. */
export const abbreviations: readonly string[] = [
  'Mr', 'Mrs', 'Ms', 'Dr', 'Prof', 'Sr', 'Jr', 'St', 'Ave', 'Blvd', 'Inc', 'Ltd',
  'Corp', 'Gen', 'Sgt', 'Lt', 'Col', 'Capt', 'Maj', 'Rev', 'Hon', 'Gov', 'Sen', 'Rep',
  'Jan', 'Feb', 'Mar', 'Apr', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec', 'Mon',
  'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun', 'vs', 'etc', 'approx', 'Fig', 'Vol', 'No',
  'Dept', 'Est', 'Govt',
];

/** Words that never become tokens (compared after lower-casing and contraction folding). */
export const stopWords: ReadonlySet<string> = new Set([
  'a', 'an', 'the', 'i', 'me', 'my', 'myself', 'we', 'our', 'ours', 'ourselves', 'you',
  'your', 'yours', 'yourself', 'yourselves', 'he', 'him', 'his', 'himself', 'she', 'her', 'hers', 'herself',
  'it', 'its', 'itself', 'they', 'them', 'their', 'theirs', 'themselves', 'what', 'which', 'who', 'whom',
  'this', 'that', 'these', 'those', 'am', 'is', 'are', 'was', 'were', 'be', 'been', 'being',
  'have', 'has', 'had', 'having', 'do', 'does', 'did', 'doing', 'will', 'would', 'shall', 'should',
  'may', 'might', 'must', 'can', 'could', 'at', 'by', 'for', 'from', 'in', 'into', 'of',
  'on', 'to', 'with', 'about', 'above', 'after', 'against', 'along', 'among', 'around', 'before', 'behind',
  'below', 'beneath', 'beside', 'between', 'beyond', 'during', 'except', 'inside', 'near', 'off', 'onto', 'out',
  'outside', 'over', 'past', 'through', 'throughout', 'toward', 'towards', 'under', 'until', 'up', 'upon', 'within',
  'without', 'and', 'but', 'or', 'nor', 'so', 'yet', 'both', 'either', 'neither', 'not', 'only',
  'whether', 'while', 'although', 'because', 'since', 'unless', 'than', 'if', 'then', 'else', 'when', 'where',
  'how', 'why', 'also', 'just', 'very', 'really', 'quite', 'rather', 'too', 'much', 'more', 'most',
  'less', 'least', 'enough', 'such', 'no', 'yes', 'all', 'any', 'each', 'every', 'few', 'many',
  'some', 'several', 'own', 'other', 'another', 'same', 'different', 'here', 'there', 'now', 'always', 'never',
  'sometimes', 'often', 'usually', 'already', 'still', 'even', 'again', 'like', 'well', 'get', 'got', 'getting',
  'go', 'goes', 'going', 'went', 'gone', 'come', 'comes', 'came', 'coming', 'make', 'makes', 'made',
  'making', 'take', 'takes', 'took', 'taken', 'taking', 'give', 'gives', 'gave', 'given', 'giving', 'know',
  'knows', 'knew', 'known', 'knowing', 'think', 'thinks', 'thought', 'thinking', 'see', 'sees', 'saw', 'seen',
  'seeing', 'want', 'wants', 'wanted', 'wanting', 'need', 'needs', 'needed', 'needing', 'try', 'tries', 'tried',
  'trying', 'say', 'says', 'said', 'saying', 'tell', 'tells', 'told', 'telling', 'ask', 'asks', 'asked',
  'asking', 'let', 'lets', 'put', 'puts', 'putting', 'keep', 'keeps', 'kept', 'keeping', 'seem', 'seems',
  'seemed', 'seeming', 'become', 'becomes', 'became', 'becoming', 'thing', 'things', 'way', 'ways', 'lot', 'lots',
  'one', 'two', 'three', 'four', 'five', 'first', 'second', 'last', 'next', 'day', 'days', 'time',
  'times', 'today', 'yesterday', 'tomorrow', 'right', 'back', 'dont', 'doesnt', 'didnt', 'cant', 'couldnt', 'shouldnt',
  'wouldnt', 'wont', 'isnt', 'arent', 'wasnt', 'werent', 'hasnt', 'havent', 'hadnt', 'im', 'ive', 'id',
  'ill', 'youre', 'youve', 'youd', 'youll', 'hes', 'shes', 'weve', 'theyve', 'theyre', 'theyd', 'theyll',
  'thats', 'whats', 'whos', 'hows', 'whens', 'wheres', 'whys', 'theres', 'heres', 'actually', 'basically', 'probably',
  'maybe', 'perhaps', 'definitely', 'certainly', 'absolutely', 'kind', 'sort', 'type', 'feel', 'feels', 'feeling', 'felt',
  'people', 'person', 'everything', 'something', 'anything', 'nothing', 'someone', 'anyone', 'everyone', 'nobody', 'able', 'end',
  'part', 'parts', 'ever', 'gonna', 'gotta', 'wanna', 'kinda', 'sorta', 'yeah', 'yep', 'nah', 'nope',
  'ok', 'okay', 'hey', 'hi', 'hello', 'thanks', 'thank', 'please', 'truly', 'honestly', 'literally', 'seriously',
]);

/** Words the topic lexicon never takes from the service; they are not stop words. */
export const lexiconIgnoreWords: ReadonlySet<string> = new Set([
  'local', 'area', 'place', 'general', 'thing', 'good', 'bad', 'new', 'old', 'big', 'small', 'start',
  'stop', 'use', 'look', 'hard', 'easy',
]);

// The built-in topic lexicon: ten topics in their fixed order, each a word list by weight
// (3 = most telling), with the background colour of the topic's branch.

export interface BuiltinTopic {
  topic: string;
  colour: string;
  /** Words by weight. */
  words: { 3: readonly string[]; 2: readonly string[]; 1: readonly string[] };
}

export const builtinTopics: readonly BuiltinTopic[] = [
  {
    topic: 'Work & Career',
    colour: '#4a9eff',
    words: {
      3: [
        'manager', 'boss', 'supervisor', 'coworker', 'colleague', 'employer', 'employee', 'workplace', 'office', 'cubicle',
        'deadline', 'deliverable', 'milestone', 'promotion', 'salary', 'bonus', 'overtime', 'commute', 'commuting', 'resume',
        'interview', 'hire', 'hired', 'firing', 'fired', 'layoff', 'resign', 'resigned', 'kpi', 'hr',
        'stakeholder', 'workload', 'micromanage', 'micromanaging', 'onboarding', 'offboarding', 'probation', 'coworkers', 'colleagues', 'subordinate',
        'paycheck', 'wage', 'wages',
      ],
      2: [
        'quit', 'performance', 'quarterly', 'meeting', 'meetings', 'presentation', 'agenda', 'career', 'professional', 'corporate',
        'remote', 'hybrid', 'client', 'clients', 'contract', 'report', 'team', 'teams', 'department', 'job',
        'jobs', 'position', 'role', 'requirements', 'timeline', 'scope', 'productivity', 'efficiency', 'collaboration', 'raise',
        'work', 'burnout',
      ],
      1: [
        'project', 'projects', 'task', 'tasks', 'productive', 'efficient', 'collaborate', 'shift', 'shifts', 'schedule',
        'scheduling', 'working', 'stress', 'stressed', 'stressful',
      ],
    },
  },
  {
    topic: 'Health & Fitness',
    colour: '#34d399',
    words: {
      3: [
        'exercise', 'workout', 'workouts', 'gym', 'treadmill', 'cardio', 'aerobic', 'protein', 'calories', 'calorie',
        'nutrition', 'diet', 'dieting', 'bmi', 'cholesterol', 'vitamins', 'supplements', 'stretching', 'yoga', 'pilates',
        'crossfit', 'marathon', 'squat', 'squats', 'deadlift', 'jogging', 'swimming', 'cycling', 'hydration', 'insomnia',
        'physician', 'checkup', 'heartrate', 'fitness', 'reps', 'stretches', 'warmup', 'cooldown', 'physiotherapy',
      ],
      2: [
        'weights', 'bench', 'running', 'run', 'jog', 'swim', 'bike', 'biking', 'hiking', 'hike',
        'muscle', 'muscles', 'strength', 'flexibility', 'endurance', 'hydrate', 'sleep', 'sleeping', 'sore', 'soreness',
        'injury', 'injured', 'ache', 'aching', 'doctor', 'medication', 'medicine', 'prescription', 'blood', 'pulse',
        'weight', 'weighing', 'pounds', 'kilos', 'healthy', 'health', 'wellness', 'sets', 'laps', 'mile',
        'miles', 'trainer', 'coach', 'rehab',
      ],
      1: [
        'walking', 'walk', 'water', 'nap', 'recovery', 'rest', 'resting', 'pain', 'appointment', 'heart',
        'morning', 'routine', 'steps', 'meal', 'meals', 'eating', 'food',
      ],
    },
  },
  {
    topic: 'Finance',
    colour: '#fbbf24',
    words: {
      3: [
        'mortgage', 'loan', 'loans', 'debt', 'debts', 'credit', 'savings', 'investment', 'investments', 'investing',
        'investor', 'portfolio', 'stocks', 'bonds', 'etf', '401k', 'ira', 'roth', 'retirement', 'budget',
        'budgeting', 'tax', 'taxes', 'taxable', 'income', 'expenses', 'expense', 'banking', 'atm', 'financial',
        'financially', 'insurance', 'deductible', 'earnings', 'inflation', 'recession', 'dividend', 'dividends', 'crypto', 'bitcoin',
        'cryptocurrency', 'refinance', 'refinancing', 'equity', 'frugal', 'thrifty', 'paydown', 'cashflow',
      ],
      2: [
        'interest', 'saving', 'stock', 'bank', 'deposit', 'withdraw', 'money', 'afford', 'affordable', 'expensive',
        'bills', 'bill', 'payment', 'payments', 'premium', 'rent', 'lease', 'landlord', 'earn', 'earned',
        'owe', 'owing', 'economy', 'economic', 'compound', 'compounding', 'splurge', 'payoff',
      ],
      1: [
        'cheap', 'cost', 'costs', 'price', 'prices', 'pay', 'paid', 'spend', 'spending', 'spent',
        'quarter', 'annual', 'monthly',
      ],
    },
  },
  {
    topic: 'Relationships',
    colour: '#f472b6',
    words: {
      3: [
        'boyfriend', 'girlfriend', 'husband', 'wife', 'spouse', 'fiance', 'fiancee', 'marriage', 'married', 'wedding',
        'divorce', 'divorced', 'dating', 'breakup', 'relationship', 'relationships', 'friendship', 'friendships', 'intimacy', 'couples',
        'jealousy', 'cheating', 'affair', 'soulmate', 'grandparent', 'grandmother', 'grandfather', 'grandma', 'grandpa', 'niece',
        'nephew', 'inlaws', 'sibling', 'siblings', 'exboyfriend', 'exgirlfriend',
      ],
      2: [
        'partner', 'date', 'dates', 'engagement', 'engaged', 'sister', 'brother', 'mother', 'father', 'mom',
        'dad', 'parent', 'parents', 'family', 'families', 'relative', 'relatives', 'friend', 'friends', 'romantic',
        'romance', 'intimate', 'betrayal', 'betrayed', 'argue', 'arguing', 'argument', 'arguments', 'conflict', 'communicate',
        'communication', 'communicating', 'couple', 'therapy', 'apart', 'drifting', 'jealous', 'boundaries', 'boundary', 'toxic',
        'abusive', 'abuse', 'companion', 'uncle', 'aunt', 'cousin', 'cousins', 'ex',
      ],
      1: [
        'love', 'loving', 'loved', 'trust', 'trusting', 'fight', 'fighting', 'together', 'distance', 'miss',
        'missing', 'supportive', 'support',
      ],
    },
  },
  {
    topic: 'Mental & Emotional',
    colour: '#a78bfa',
    words: {
      3: [
        'anxiety', 'anxious', 'anxiousness', 'depression', 'depressed', 'therapy', 'therapist', 'counselor', 'counseling', 'psychiatrist',
        'psychologist', 'psychology', 'antidepressant', 'antidepressants', 'ssri', 'panic', 'panicking', 'panicked', 'ptsd', 'trauma',
        'traumatic', 'traumatized', 'adhd', 'ocd', 'bipolar', 'loneliness', 'grief', 'grieving', 'mourning', 'selfesteem',
        'selfworth', 'selfimage', 'insecurity', 'mindfulness', 'meditation', 'meditate', 'meditating', 'nervousness', 'rage', 'hopelessness',
        'helplessness', 'numbness', 'overthinking', 'ruminating', 'rumination', 'spiraling', 'catastrophizing', 'suicidal', 'selfharm', 'journaling',
        'burnout', 'burntout', 'dissociation', 'dissociating', 'dissociate', 'flashback', 'flashbacks', 'hypervigilant', 'hypervigilance',
      ],
      2: [
        'depressing', 'overwhelmed', 'overwhelming', 'stressed', 'stress', 'stressful', 'stressing', 'lonely', 'isolation', 'isolated',
        'confidence', 'insecure', 'coping', 'cope', 'worried', 'worry', 'worrying', 'nervous', 'fearful', 'angry',
        'anger', 'furious', 'frustration', 'hopeless', 'helpless', 'numb', 'emptiness', 'exhaustion', 'drained', 'triggered',
        'trigger', 'triggers', 'cutting', 'breakdown', 'meltdown', 'mental', 'emotionally', 'journal', 'vulnerable', 'vulnerability',
        'nightmare', 'nightmares',
      ],
      1: [
        'loss', 'scared', 'afraid', 'fear', 'frustrated', 'frustrating', 'empty', 'exhausted', 'crying', 'tears',
        'emotional', 'healing', 'heal',
      ],
    },
  },
  {
    topic: 'Goals & Growth',
    colour: '#fb923c',
    words: {
      3: [
        'accomplishment', 'ambition', 'aspiration', 'motivation', 'transformation', 'persevere', 'perseverance', 'accountability', 'selfimprovement', 'selfdevelopment',
        'selfhelp',
      ],
      2: [
        'goal', 'goals', 'resolution', 'resolutions', 'milestone', 'milestones', 'achievement', 'accomplish', 'ambitious', 'aspire',
        'purpose', 'motivated', 'unmotivated', 'motivating', 'discipline', 'disciplined', 'undisciplined', 'habit', 'habits', 'progress',
        'tracking', 'improvement', 'growth', 'development', 'longterm', 'transform', 'commit', 'commitment', 'committed', 'succeed',
        'success', 'successful', 'failure', 'setback', 'setbacks', 'obstacle', 'obstacles', 'overcome', 'overcoming', 'accountable',
        'mindset', 'grit', 'resilience', 'resilient', 'intention', 'intentional', 'intentions', 'breakthrough', 'breakthroughs', 'capability',
      ],
      1: [
        'dream', 'dreams', 'vision', 'meaningful', 'improve', 'improving', 'growing', 'develop', 'challenge', 'challenges',
        'challenging', 'plan', 'planning', 'plans', 'future', 'change', 'changing', 'better', 'learn', 'learning',
        'focus', 'focused', 'focusing', 'fail', 'failing', 'potential',
      ],
    },
  },
  {
    topic: 'Creativity',
    colour: '#e879f9',
    words: {
      3: [
        'painting', 'sculpture', 'pottery', 'ceramics', 'canvas', 'easel', 'watercolor', 'acrylic', 'sketching', 'illustration',
        'illustrating', 'illustrator', 'photography', 'photographer', 'filmmaking', 'filmmaker', 'screenplay', 'screenwriting', 'poetry', 'poem',
        'poems', 'poet', 'composer', 'choreography', 'choreographer', 'artwork', 'creativity', 'musician', 'singer', 'dancer',
        'guitar', 'piano', 'drums', 'violin', 'gallery', 'exhibit', 'exhibition', 'mural', 'graffiti', 'collage',
        'lyrics', 'melody', 'harmony', 'chord', 'chords', 'album', 'mixtape', 'animation', 'animator',
      ],
      2: [
        'sketch', 'sketches', 'film', 'script', 'novel', 'composition', 'compose', 'composing', 'art', 'artist',
        'artistic', 'creative', 'design', 'designer', 'designing', 'music', 'musical', 'writing', 'writer', 'drawing',
        'draw', 'singing', 'sing', 'song', 'songs', 'dancing', 'dance', 'performing', 'craft', 'crafts',
        'crafting', 'outlet', 'signup', 'workshop', 'workshops', 'instrument', 'instruments', 'bass', 'imagination', 'inspiration',
        'publish', 'published', 'publishing', 'editing', 'editor', 'genre', 'commission', 'commissioned', 'recording', 'animate',
        'songwriting',
      ],
      1: [
        'photo', 'photos', 'write', 'wrote', 'drawn', 'perform', 'performance', 'imagine', 'inspire', 'inspired',
        'edit', 'style', 'portfolio', 'record',
      ],
    },
  },
  {
    topic: 'Home & Daily Life',
    colour: '#67e8f9',
    words: {
      3: [
        'cooking', 'recipe', 'recipes', 'kitchen', 'laundry', 'vacuum', 'vacuuming', 'mopping', 'sweeping', 'dishes',
        'dishwasher', 'groceries', 'grocery', 'supermarket', 'renovation', 'renovating', 'remodel', 'remodeling', 'plumbing', 'plumber',
        'electrician', 'furniture', 'appliance', 'appliances', 'gardening', 'lawn', 'mowing', 'condo', 'chores', 'errands',
        'errand', 'declutter', 'decluttering', 'mealprep', 'pantry', 'compost', 'exterminator', 'roofing', 'gutter', 'gutters',
        'wallpaper', 'flooring', 'carpet',
      ],
      2: [
        'cleaning', 'garden', 'yard', 'house', 'apartment', 'organize', 'organizing', 'organization', 'neighbor', 'neighbors',
        'neighborhood', 'maintenance', 'repair', 'repairs', 'relocate', 'relocating', 'decorate', 'decorating', 'decoration', 'decor',
        'bedroom', 'bathroom', 'garage', 'attic', 'basement', 'closet', 'trash', 'recycling', 'pest', 'pests',
        'utility', 'utilities', 'heating', 'roof', 'paint', 'tile', 'household',
      ],
      1: [
        'clean', 'home', 'meal', 'meals', 'fix', 'fixing', 'move', 'moving', 'living', 'storage',
        'electric', 'cooling',
      ],
    },
  },
  {
    topic: 'Education',
    colour: '#86efac',
    words: {
      3: [
        'homework', 'exam', 'exams', 'quiz', 'quizzes', 'gpa', 'semester', 'trimester', 'tuition', 'scholarship',
        'scholarships', 'financial aid', 'professor', 'professors', 'lecture', 'lectures', 'seminar', 'seminars', 'thesis',
        'dissertation', 'curriculum', 'syllabus', 'campus', 'dormitory', 'dorm', 'college', 'university', 'classroom', 'coursework',
        'diploma', 'academic', 'academics', 'education', 'educational', 'textbook', 'textbooks', 'enrollment', 'enroll', 'enrolled',
        'graduation', 'graduating', 'undergraduate', 'postgrad', 'phd', 'doctorate', 'valedictorian', 'provost', 'registrar', 'extracurricular',
        'tutoring', 'tutor',
      ],
      2: [
        'assignment', 'assignments', 'grade', 'grades', 'instructor', 'school', 'schools', 'class', 'classes', 'course',
        'courses', 'study', 'studying', 'studied', 'student', 'students', 'teacher', 'teachers', 'teaching', 'degree',
        'degrees', 'major', 'concentration', 'research', 'graduate', 'masters', 'dean',
      ],
      1: [
        'test', 'tests', 'quarter', 'minor',
      ],
    },
  },
  {
    topic: 'Parenting',
    colour: '#fda4af',
    words: {
      3: [
        'toddler', 'toddlers', 'infant', 'infants', 'newborn', 'pediatrician', 'pediatric', 'breastfeeding', 'diaper', 'diapers',
        'stroller', 'daycare', 'preschool', 'kindergarten', 'babysitter', 'babysitting', 'nanny', 'tantrum', 'tantrums', 'naptime',
        'crib', 'parenting', 'motherhood', 'fatherhood', 'pregnancy', 'pregnant', 'childbirth', 'crawling', 'teething', 'playdate',
        'playground', 'potty', 'weaning', 'schoolage', 'adolescent', 'curfew', 'custody', 'coparenting', 'coparent', 'pacifier',
        'sippy', 'immunization', 'lullaby', 'nursery', 'highchair',
      ],
      2: [
        'baby', 'babies', 'nursing', 'formula', 'meltdown', 'bedtime', 'child', 'children', 'kid', 'kids',
        'son', 'daughter', 'expecting', 'birth', 'delivery', 'labor', 'nurture', 'nurturing', 'timeout', 'teenager',
        'teen', 'teens', 'allowance', 'vaccination', 'vaccines', 'carriage',
      ],
      1: [
        'discipline', 'milestone', 'bottle',
      ],
    },
  },
];

/*
 * Splits a template once into a list of literal and field parts, then fills that list in for each
 * song. parse builds the list in a local vector and stores it only after parse_field and
 * check_parts accept everything, so a failed parse leaves the template unchanged. render turns
 * each part into text, drops literals that would join an empty field, and applies the whole-name
 * rules to the joined stem. The result is never empty, since the song number stands in as a last
 * resort.
 */
#include "batch/name_template.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "batch/file_name_rules.h"

namespace tonecast {

namespace {

std::string padded(int number, int width)
{
    char text[32];
    // parse_field admits widths up to 9, so the buffer has room to spare. A width of 0 pads
    // nothing; 7 at width 2 gives 07, while 123 stays 123.
    std::snprintf(text, sizeof text, "%0*d", width, number);
    return text;
}

}  // namespace

NameTemplate::NameTemplate()
{
    std::string unused;
    parse(default_text, *this, unused);
}

bool NameTemplate::parse(const std::string& text, NameTemplate& name, std::string& error)
{
    std::vector<Part> parts;
    std::string literal;
    const auto end_literal = [&]() {
        if (!literal.empty())
            parts.push_back(Part{Field::Literal, literal, 0});
        literal.clear();
    };
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        // Doubled braces have to be taken before a single one is looked at: "{{{song}}}" gives the
        // literal {, the field song and the literal }.
        if ((c == '{' || c == '}') && pos + 1 < text.size() && text[pos + 1] == c) {
            literal += c;
            ++pos;
            continue;
        }
        if (c == '}') {
            error = "stray '}' in the name template (write }} for a brace)";
            return false;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        const std::size_t close = text.find('}', pos);
        if (close == std::string::npos) {
            error = "unclosed '{' in the name template";
            return false;
        }
        Part field;
        if (!parse_field(text.substr(pos + 1, close - pos - 1), field, error))
            return false;
        // Flushes the text collected so far, so that the literal stands before this field in the
        // list; render relies on that order to find a field's neighbours.
        end_literal();
        parts.push_back(field);
        // The loop's own increment then steps past the closing brace.
        pos = close;
    }
    end_literal();
    if (!check_parts(parts, error))
        return false;
    name.parts = std::move(parts);
    return true;
}

bool NameTemplate::parse_field(const std::string& inside, Part& part, std::string& error)
{
    static const struct {
        const char* word;
        Field field;
        bool number;
    } fields[] = {{"stem", Field::Stem, false},   {"file", Field::File, false},   {"song", Field::Song, true},
                  {"songs", Field::Songs, true},  {"title", Field::Title, false}, {"author", Field::Author, false}};

    // For "song:02" the word becomes song, the format 02 and the width 2; "song:" is refused, as
    // its format is empty.
    std::string word = inside;
    const std::size_t colon = word.find(':');
    std::string format;
    if (colon != std::string::npos) {
        format = word.substr(colon + 1);
        word.resize(colon);
    }
    const auto* found =
        std::find_if(std::begin(fields), std::end(fields), [&](const auto& row) { return word == row.word; });
    if (found == std::end(fields)) {
        error = "unknown field {" + word + "} in the name template (fields: {stem} {file} {song} {songs} "
                "{title} {author})";
        return false;
    }
    int width = 0;
    if (colon != std::string::npos) {
        // "0" and one digit: a width of zero padding, for numbers only.
        if (!found->number || format.size() != 2 || format[0] != '0' || format[1] < '1' || format[1] > '9') {
            error = "bad format {" + inside +
                    "} in the name template (only {song} and {songs} take a width, as {song:02})";
            return false;
        }
        width = format[1] - '0';
    }
    part = Part{found->field, {}, width};
    return true;
}

bool NameTemplate::check_parts(const std::vector<Part>& parts, std::string& error)
{
    if (parts.empty()) {
        error = "the name template is empty";
        return false;
    }
    for (const Part& part : parts) {
        // Fields need no check here, because field_text cleans them or prints a number when a name
        // is rendered.
        if (part.field == Field::Literal && !file_names::is_safe_literal(part.text)) {
            error = "the name template holds a character that is not safe in a file name (/ \\ < > : \" | ? * "
                    "or a control character)";
            return false;
        }
    }
    return true;
}

std::string NameTemplate::field_text(const Part& part, const NameFields& fields)
{
    switch (part.field) {
    case Field::Literal: return part.text;
    case Field::Stem: return file_names::safe_field(fields.stem);
    case Field::File: return file_names::safe_field(fields.file);
    case Field::Song: return padded(fields.song, part.width);
    case Field::Songs: return padded(fields.songs, part.width);
    case Field::Title: {
        const std::string title = file_names::safe_field(fields.title);
        // Tested after cleaning, so a title made only of spaces or control characters also falls
        // back to the number, which is not padded here.
        return title.empty() ? std::to_string(fields.song) : title;
    }
    case Field::Author: return file_names::safe_field(fields.author);
    }
    return {};
}

std::string NameTemplate::render(const NameFields& fields) const
{
    // An empty field takes its joining text with it: the literal before it,
    // or after it when no field comes before ("{author} - {title}" with no
    // author is the title alone).
    std::vector<std::string> texts;
    std::vector<bool> kept(parts.size(), true);
    for (const Part& part : parts)
        texts.push_back(field_text(part, fields));
    const auto shown = [&](std::size_t j) { return parts[j].field != Field::Literal && !texts[j].empty(); };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // In "{stem} - {author} - {file}" with no author, part 2 is empty and the stem before it
        // is shown, so kept[1] becomes false and one " - " remains between stem and file.
        if (parts[i].field == Field::Literal || !texts[i].empty())
            continue;
        bool field_before = false;
        bool field_after = false;
        for (std::size_t j = 0; j < parts.size(); ++j) {
            field_before = field_before || (j < i && shown(j));
            field_after = field_after || (j > i && shown(j));
        }
        // Only text between two fields joins them: a template's own ends stay.
        if (field_before && i > 0 && parts[i - 1].field == Field::Literal)
            kept[i - 1] = false;
        else if (!field_before && field_after && i + 1 < parts.size() && parts[i + 1].field == Field::Literal)
            kept[i + 1] = false;
    }
    std::string stem;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (kept[i])
            stem += texts[i];
    // The fields were cleaned one by one, but a device name, or a leading dot that comes from a
    // literal, is only dealt with here.
    stem = file_names::safe_stem(stem);
    return stem.empty() ? std::to_string(fields.song) : stem;
}

}  // namespace tonecast
